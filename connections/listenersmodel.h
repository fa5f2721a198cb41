/*
 * Holds the last snapshot given to update() and answers a view's questions from it.
 */
#pragma once
// The listening sockets as a table, updated from snapshots
// (net::Listeners). Window's thread.

#include "connections.h"

#include <QAbstractTableModel>

#include <vector>

class ListenersModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // Columns is the count, so it stays last; a new column also needs a title and a case in
    // data().
    enum Column { Socket, Port, Family, Taken, Columns };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void update(std::vector<net::ListenerInfo> snapshot);
    // The row must exist, as nothing checks it; the reference is good only until the next
    // update().
    const net::ListenerInfo &info(int row) const { return rows_[size_t(row)]; }

private:
    std::vector<net::ListenerInfo> rows_;
};
