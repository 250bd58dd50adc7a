// lvFileSelect: the list of input files. It holds the image entries, the one store
// of them, and keeps its rows in step with them in one place, change(). It raises
// the events the window's handlers expect (click and double click after the
// selection is applied, a key before the list acts on it) and follows the
// selection rules of the classic list view.
#pragma once

#include <QTreeWidget>

#include <functional>

#include "core/image_list.h"

namespace tessera {

class FileListView : public QTreeWidget {
    Q_OBJECT

public:
    explicit FileListView(QWidget* parent = nullptr);

    const ImageList& entries() const { return entries_; }

    // Brings the entries' selection and focused row up to what the user made of
    // them in the view, runs `change` on the entries, and shows them again: rows,
    // texts, selection and focused row. They are shown also when `change` fails
    // part way, so the view never tells of entries that are not there.
    void change(const std::function<void(ImageList&)>& change);

signals:
    // A left click, on a row or on the empty part, once the list has applied it.
    void listClicked();
    // A left double click, once the list has applied it.
    void listDoubleClicked();
    // Every key press while the list has the focus, before the list acts on it.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void takeSelection();
    void showEntries();
    void showRows();
    void dropRowsFrom(int wanted);
    void showSelection();

    ImageList entries_;
    // The release that ends a double click raises no second click.
    bool inDoubleClick_ = false;
};

}  // namespace tessera
