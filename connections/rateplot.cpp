#include "rateplot.h"

#include <QApplication>
#include <QList>
#include <QPainter>
#include <QStyle>

#include <algorithm>

void RatePlot::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cell as the style draws an empty one (selection, focus), then
    // the bars over it in the cell's text colour.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const QList<int> perSecond = index.data(role_).value<QList<int>>();
    const int most = perSecond.isEmpty() ? 0 : *std::max_element(perSecond.begin(), perSecond.end());
    if (most == 0)
        return;
    const QRect area = option.rect.adjusted(2, 2, -2, -2);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    const qreal barWidth = qreal(area.width()) / qreal(perSecond.size());
    for (qsizetype i = 0; i < perSecond.size(); ++i) {
        if (perSecond[i] == 0)
            continue;
        // Any second with lines shows at least a pixel.
        const qreal height = std::max(1.0, qreal(area.height()) * perSecond[i] / most);
        painter->fillRect(QRectF(area.left() + barWidth * qreal(i), area.bottom() + 1 - height,
                                 std::max(1.0, barWidth), height),
                          ink);
    }
    painter->restore();
}

QSize RatePlot::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Two pixels a second.
    return {2 * 60 + 4, QStyledItemDelegate::sizeHint(option, index).height()};
}
