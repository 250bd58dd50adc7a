// How the file list draws its path column: a path too long for the column is cut
// in its middle so that the file name stays whole, and a cut path shows whole as
// the tooltip of its cell.
#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

namespace tessera {

// `path` as it fits into `width` pixels: whole when it fits; else as much of its
// start as fits, "…" and the file name; a file name too long by itself is cut in
// its own middle.
QString elidePath(const QString& path, const QFontMetrics& metrics, int width);

class PathDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // The width the cell's text gets in a cell `cellWidth` wide.
    int textWidth(const QStyleOptionViewItem& option, int cellWidth) const;
};

}  // namespace tessera
