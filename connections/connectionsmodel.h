#pragma once
// The connections as a table: one row for each live connection and each
// one closed a moment ago, updated from snapshots (net::Connections), each
// row keeping its lines a second over the last minute. Window's thread.

#include "connections.h"

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class ConnectionsModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        Socket,
        Peer,
        Name,
        ListenPort,
        Since,
        For,
        LinesIn,
        BytesIn,
        LinesOut,
        BytesOut,
        Rate,
        LastMinute,
        Queued,
        State,
        Columns
    };
    // What the table is sorted by: numbers as numbers.
    static constexpr int sortRole = Qt::UserRole;
    // The LastMinute cell's lines a second, oldest first (QList<int>).
    static constexpr int plotRole = Qt::UserRole + 1;
    static constexpr int seconds = 60;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Takes a snapshot made at `nowMs`: rows for the new connections are
    // added, changed ones said to be, and those no longer in it removed.
    // `watched`: whether the last snapshot was taken a moment ago, so
    // that the lines since belong to the last second or two; if not, the
    // rates start afresh.
    void update(std::vector<net::ConnectionInfo> snapshot, std::int64_t nowMs, bool watched);
    const net::ConnectionInfo &info(int row) const { return rows_[size_t(row)].info; }
    // The row of connection `id`, or -1.
    int rowOf(std::uint64_t id) const;
    // Lines a second, the second before the last snapshot's.
    std::uint32_t rate(int row) const;

private:
    struct Row {
        net::ConnectionInfo info;
        std::array<std::uint32_t, seconds> perSecond{};  // by second, modulo `seconds`
        std::int64_t second = 0;      // the second being counted
        std::uint64_t linesAtSecond = 0;  // linesIn as it began
        std::int64_t lastBusy = 0;    // the last second with lines
        std::uint64_t seen = 0;       // the update that last had it
    };
    static std::uint32_t rateOf(const Row &row);
    // Counts the lines since the row's second began, if that second has
    // passed; whether its plot moved.
    static bool tick(Row &row, std::int64_t second);
    static void restart(Row &row, std::int64_t second);
    QVariant shown(const Row &row, int column) const;
    QVariant sortKey(const Row &row, int column) const;
    void removeUnseen();

    std::vector<Row> rows_;
    std::unordered_map<std::uint64_t, int> rowOf_;  // by id
    std::uint64_t updates_ = 0;
    std::int64_t nowMs_ = 0;
};
