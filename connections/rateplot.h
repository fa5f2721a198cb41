#pragma once
// Draws a connection's lines a second over the last minute as a small bar
// plot in its cell, scaled to its own busiest second. Window's thread.

#include <QStyledItemDelegate>

class RatePlot final : public QStyledItemDelegate {
public:
    // `role`: where the model keeps the cell's lines a second (QList<int>).
    RatePlot(int role, QObject *parent) : QStyledItemDelegate(parent), role_(role) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int role_;
};
