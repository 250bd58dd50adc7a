#include "ui/path_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace tessera {

QString elidePath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString tail = path.mid(slash);  // "/name", or the whole text when it names no folder
    if (slash < 0 || metrics.horizontalAdvance(QChar(0x2026) + tail) > width)
        return metrics.elidedText(path.mid(slash + 1), Qt::ElideMiddle, width);
    return metrics.elidedText(path.left(slash), Qt::ElideRight, width - metrics.horizontalAdvance(tail)) + tail;
}

int PathDelegate::textWidth(const QStyleOptionViewItem& option, int cellWidth) const
{
    // The style keeps this margin on either side of an item's text.
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return cellWidth - 2 * margin;
}

void PathDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Sizing asks with no cell; only a drawn cell has a width to fit.
    if (option->rect.width() > 0)
        option->text = elidePath(option->text, option->fontMetrics, textWidth(*option, option->rect.width()));
}

bool PathDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString path = index.data(Qt::DisplayRole).toString();
    if (elidePath(path, option.fontMetrics, textWidth(option, option.rect.width())) == path)
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), path, view->viewport(), option.rect);
    return true;
}

}  // namespace tessera
