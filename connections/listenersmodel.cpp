/*
 * Serves a table view from one vector of listener snapshots: the view asks for counts, titles and
 * cells, and update() brings in the next snapshot and signals what changed.
 */
#include "listenersmodel.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

int ListenersModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ListenersModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant ListenersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Only marked for translation here; tr() below looks the title up at each call.
    static const char *const titles[Columns] = {QT_TR_NOOP("Socket"), QT_TR_NOOP("Port"), QT_TR_NOOP("Addresses"),
                                                QT_TR_NOOP("Connections taken")};
    return section >= 0 && section < Columns ? tr(titles[section]) : QVariant();
}

QVariant ListenersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows_.size())
        return {};
    const net::ListenerInfo &l = rows_[size_t(index.row())];
    if (role == Qt::TextAlignmentRole)
        return index.column() == Family ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Socket:
        return QString::number(l.socket);
    case Port:
        return QString::number(l.port);
    case Family:
        // A dual-stack socket takes IPv4 clients as well.
        return l.family == AF_INET6 ? tr("IPv6 and IPv4") : QStringLiteral("IPv4");
    case Taken:
        return QString::number(l.taken);
    default:
        return {};
    }
}

// The same sockets in the same order keep their rows, so the view's selection survives; anything
// else resets the model, which clears it.
void ListenersModel::update(std::vector<net::ListenerInfo> snapshot)
{
    // With both ends given, differing lengths compare unequal, so the loop below can index the
    // snapshot by row.
    const bool sameSockets = std::equal(rows_.begin(), rows_.end(), snapshot.begin(), snapshot.end(),
                                        [](const auto &a, const auto &b) { return a.socket == b.socket; });
    if (!sameSockets) {
        beginResetModel();
        rows_ = std::move(snapshot);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].taken == snapshot[i].taken)
            continue;
        rows_[i] = snapshot[i];
        // Announces one row, all its columns: a new count in row 2 repaints row 2 alone.
        emit dataChanged(index(int(i), 0), index(int(i), Columns - 1));
    }
}
