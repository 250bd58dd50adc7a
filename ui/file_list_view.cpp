#include "ui/file_list_view.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionHeader>

#include "ui/native_path.h"
#include "ui/path_delegate.h"

namespace tessera {

namespace {

constexpr int kColumnCount = 4;

struct Column {
    std::string_view caption;
    int width;
};
constexpr Column kColumns[kColumnCount] = {
    {columns::kName, 300}, {columns::kWidth, 55}, {columns::kHeight, 55}, {columns::kDepth, 70}};

QStringList rowTexts(const ImageEntry& entry)
{
    return {fromNativePath(entry.path), QString::fromStdString(entry.width), QString::fromStdString(entry.height),
            QString::fromStdString(entry.depth)};
}

// The header goes on past the last column to the right edge as a header with no
// caption, as the classic list view draws it, not as a blank strip.
class ListHeader : public QHeaderView {
public:
    ListHeader() : QHeaderView(Qt::Horizontal) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QHeaderView::paintEvent(event);
        if (count() == 0)
            return;
        const int last = logicalIndex(count() - 1);
        const int end = sectionViewportPosition(last) + sectionSize(last);
        if (end >= viewport()->width())
            return;
        QPainter painter(viewport());
        QStyleOptionHeader filler;
        initStyleOption(&filler);
        filler.rect = QRect(end, 0, viewport()->width() - end, viewport()->height());
        filler.position = QStyleOptionHeader::End;
        filler.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_HeaderSection, &filler, &painter, this);
    }
};

}  // namespace

FileListView::FileListView(QWidget* parent) : QTreeWidget(parent)
{
    setHeader(new ListHeader);
    setColumnCount(kColumnCount);
    QStringList captions;
    for (const Column& column : kColumns)
        captions << QString::fromUtf8(column.caption.data(), static_cast<qsizetype>(column.caption.size()));
    setHeaderLabels(captions);
    for (int c = 0; c < kColumnCount; ++c)
        setColumnWidth(c, kColumns[c].width);
    setItemDelegateForColumn(0, new PathDelegate(this));

    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setAllColumnsShowFocus(true);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The move and delete buttons act on the selected rows, so keep them
    // highlighted while another control has the focus.
    QPalette p = palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
}

void FileListView::change(const std::function<void(ImageList&)>& change)
{
    takeSelection();
    try {
        change(entries_);
    } catch (...) {
        showEntries();
        throw;
    }
    showEntries();
}

void FileListView::takeSelection()
{
    const int rows = topLevelItemCount();
    Q_ASSERT(static_cast<std::size_t>(rows) == entries_.count());
    // From the selection's ranges: asking each row whether it is selected searches
    // them all, row after row.
    entries_.clearSelection();
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int i = range.top(); i <= range.bottom(); ++i)
            entries_.setSelected(static_cast<std::size_t>(i), true);
    const int focused = indexOfTopLevelItem(currentItem());
    entries_.setFocused(focused < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(focused)));
}

void FileListView::showEntries()
{
    // Row by row, every insertion and every text would lay the view out again.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    showRows();
    showSelection();
    setUpdatesEnabled(updates);
}

void FileListView::showRows()
{
    // Rows are reused rather than rebuilt, so the list keeps its scroll position;
    // new rows go in as one block with their texts.
    const auto wanted = static_cast<int>(entries_.count());
    if (topLevelItemCount() > wanted)
        dropRowsFrom(wanted);
    const int kept = topLevelItemCount();
    // Each text set alone would tell the view of its change, which then looks for the
    // row among all of them: a sort of many rows would cost their count squared. The
    // texts change unannounced, then the view hears of all of them at once.
    int firstChanged = kept, lastChanged = -1;
    {
        const QSignalBlocker quiet(model());
        for (int i = 0; i < kept; ++i) {
            QTreeWidgetItem* item = topLevelItem(i);
            const QStringList texts = rowTexts(entries_.entry(static_cast<std::size_t>(i)));
            for (int c = 0; c < kColumnCount; ++c) {
                if (item->text(c) == texts[c])
                    continue;
                item->setText(c, texts[c]);
                firstChanged = std::min(firstChanged, i);
                lastChanged = i;
            }
        }
    }
    if (firstChanged <= lastChanged)
        emit model()->dataChanged(model()->index(firstChanged, 0), model()->index(lastChanged, kColumnCount - 1));
    QList<QTreeWidgetItem*> added;
    for (int i = kept; i < wanted; ++i)
        added.append(new QTreeWidgetItem(rowTexts(entries_.entry(static_cast<std::size_t>(i)))));
    addTopLevelItems(added);
}

void FileListView::dropRowsFrom(int wanted)
{
    // The selection is shown afresh afterwards. Left in place, a current row among
    // those removed would move up with each row taken, and the view follow it,
    // the rows' count squared for a list cleared with its last row current.
    if (wanted == 0) {
        // Every row goes, with its selected state: nothing need hear of each row
        // leaving the selection first.
        const QSignalBlocker quiet(selectionModel());
        clear();
        return;
    }
    selectionModel()->clear();
    // In one block, one change for the view.
    const bool removed = model()->removeRows(wanted, topLevelItemCount() - wanted);
    Q_ASSERT(removed);
}

void FileListView::showSelection()
{
    QAbstractItemModel* rows = model();
    const auto focused = entries_.focused();
    const bool hasFocused = focused && *focused < entries_.count();
    selectionModel()->setCurrentIndex(hasFocused ? rows->index(static_cast<int>(*focused), 0) : QModelIndex(),
                                      QItemSelectionModel::NoUpdate);
    // One range for each run of selected rows: the selection model merges and looks
    // through its ranges, so a range a row would cost their count squared.
    QItemSelection selected;
    for (std::size_t i = 0; i < entries_.count();) {
        if (!entries_.isSelected(i)) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        while (i < entries_.count() && entries_.isSelected(i))
            ++i;
        selected.select(rows->index(static_cast<int>(first), 0), rows->index(static_cast<int>(i - 1), kColumnCount - 1));
    }
    // Cleared first: replacing one selection by another compares every range of the
    // old with every range of the new.
    selectionModel()->clearSelection();
    selectionModel()->select(selected, QItemSelectionModel::Select);
    if (hasFocused)
        scrollToItem(topLevelItem(static_cast<int>(*focused)));
}

QItemSelectionModel::SelectionFlags FileListView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const
{
    auto flags = QTreeWidget::selectionCommand(index, event);
    // Qt keeps rows picked earlier with Ctrl when Shift extends the range; the
    // classic list view replaces the selection with the range from the anchor.
    if (event && event->type() == QEvent::MouseButtonPress) {
        const auto mods = static_cast<const QMouseEvent*>(event)->modifiers();
        if ((mods & Qt::ShiftModifier) && !(mods & Qt::ControlModifier))
            flags |= QItemSelectionModel::Clear;
    }
    return flags;
}

void FileListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (inDoubleClick_) {
        inDoubleClick_ = false;
        return;
    }
    emit listClicked();
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    inDoubleClick_ = true;
    emit listDoubleClicked();
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    emit keyDown(event->key(), event->modifiers());
    QTreeWidget::keyPressEvent(event);
}

}  // namespace tessera
