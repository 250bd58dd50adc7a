// lvFileSelect: a report-style list of the input files that raises the events the
// window's handlers expect (click and double click after the selection is
// applied, a key before the list acts on it) and follows the selection rules of
// the classic list view.
#pragma once

#include <QTreeWidget>

namespace tessera {

class FileListView : public QTreeWidget {
    Q_OBJECT

public:
    explicit FileListView(QWidget* parent = nullptr);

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
    // The release that ends a double click raises no second click.
    bool inDoubleClick_ = false;
};

}  // namespace tessera
