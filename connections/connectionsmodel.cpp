#include "connectionsmodel.h"

#include "localtext.h"

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr std::int64_t never = std::numeric_limits<std::int64_t>::min() / 2;

// The place of second `s` in a row's counts, for any s.
size_t slot(std::int64_t s)
{
    constexpr std::int64_t n = ConnectionsModel::seconds;
    return size_t((s % n + n) % n);
}

QString peerText(const net::ConnectionInfo &c)
{
    const QString address = QString::fromStdString(c.address);
    // An IPv6 address has colons of its own: bracketed, as in a URL.
    return address.contains(u':') ? QStringLiteral("[%1]:%2").arg(address).arg(c.peerPort)
                                  : QStringLiteral("%1:%2").arg(address).arg(c.peerPort);
}

QString sinceText(std::int64_t ms)
{
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(ms);
    if (since.date() == QDate::currentDate())
        return since.toString(QStringLiteral("HH:mm:ss"));
    return since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString durationText(std::int64_t ms)
{
    const std::int64_t s = std::max<std::int64_t>(ms, 0) / 1000;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(s / 3600 % 24)
                              .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 86400 ? QStringLiteral("%1 d %2").arg(s / 86400).arg(clock) : clock;
}

bool sameCounts(const net::ConnectionInfo &a, const net::ConnectionInfo &b)
{
    return a.linesIn == b.linesIn && a.bytesIn == b.bytesIn && a.linesOut == b.linesOut &&
           a.bytesOut == b.bytesOut && a.queued == b.queued && a.state == b.state && a.error == b.error &&
           a.closedMs == b.closedMs && a.name == b.name;
}

bool isNumber(int column)
{
    switch (column) {
    case ConnectionsModel::Socket:
    case ConnectionsModel::ListenPort:
    case ConnectionsModel::For:
    case ConnectionsModel::LinesIn:
    case ConnectionsModel::BytesIn:
    case ConnectionsModel::LinesOut:
    case ConnectionsModel::BytesOut:
    case ConnectionsModel::Rate:
    case ConnectionsModel::Queued:
        return true;
    default:
        return false;
    }
}

}  // namespace

int ConnectionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int ConnectionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant ConnectionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[Columns] = {
        QT_TR_NOOP("Socket"),    QT_TR_NOOP("Peer"),      QT_TR_NOOP("Name"),     QT_TR_NOOP("Port"),
        QT_TR_NOOP("Since"),     QT_TR_NOOP("For"),       QT_TR_NOOP("Lines in"), QT_TR_NOOP("Bytes in"),
        QT_TR_NOOP("Lines out"), QT_TR_NOOP("Bytes out"), QT_TR_NOOP("Lines/s"),  QT_TR_NOOP("Last minute"),
        QT_TR_NOOP("Queued"),    QT_TR_NOOP("State")};
    return section >= 0 && section < Columns ? tr(titles[section]) : QVariant();
}

QVariant ConnectionsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows_.size())
        return {};
    const Row &row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return shown(row, index.column());
    case sortRole:
        return sortKey(row, index.column());
    case plotRole: {
        if (index.column() != LastMinute)
            return {};
        QList<int> plot;
        plot.reserve(seconds);
        for (std::int64_t s = row.second - seconds; s < row.second; ++s)
            plot.append(int(row.perSecond[slot(s)]));
        return QVariant::fromValue(plot);
    }
    case Qt::TextAlignmentRole:
        return isNumber(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant ConnectionsModel::shown(const Row &row, int column) const
{
    const net::ConnectionInfo &c = row.info;
    switch (column) {
    case Socket:
        return QString::number(c.socket);
    case Peer:
        return peerText(c);
    case Name:
        return text::Decoded(c.name);
    case ListenPort:
        return QString::number(c.listenPort);
    case Since:
        return sinceText(c.sinceMs);
    case For:
        return durationText((c.closedMs != 0 ? c.closedMs : nowMs_) - c.sinceMs);
    case LinesIn:
        return QString::number(c.linesIn);
    case BytesIn:
        return QString::number(c.bytesIn);
    case LinesOut:
        return QString::number(c.linesOut);
    case BytesOut:
        return QString::number(c.bytesOut);
    case Rate:
        return QString::number(rateOf(row));
    case LastMinute: {
        // What a screen reader says of the plot.
        const std::uint32_t most = *std::max_element(row.perSecond.begin(), row.perSecond.end());
        return most == 0 ? tr("no lines") : tr("at most %1 lines/s").arg(most);
    }
    case Queued:
        return QString::number(c.queued);
    case State:
        return text::Decoded(net::StateText(c.state, c.error));
    default:
        return {};
    }
}

QVariant ConnectionsModel::sortKey(const Row &row, int column) const
{
    const net::ConnectionInfo &c = row.info;
    switch (column) {
    case Socket:
        return c.socket;
    case Peer:
        return QStringLiteral("%1 %2").arg(QString::fromStdString(c.address)).arg(c.peerPort, 5, 10, QLatin1Char('0'));
    case ListenPort:
        return c.listenPort;
    case Since:
        return qint64(c.sinceMs);
    case For:
        return qint64((c.closedMs != 0 ? c.closedMs : nowMs_) - c.sinceMs);
    case LinesIn:
        return qulonglong(c.linesIn);
    case BytesIn:
        return qulonglong(c.bytesIn);
    case LinesOut:
        return qulonglong(c.linesOut);
    case BytesOut:
        return qulonglong(c.bytesOut);
    case Rate:
        return rateOf(row);
    case LastMinute: {
        qulonglong lines = 0;
        for (std::uint32_t n : row.perSecond)
            lines += n;
        return lines;
    }
    case Queued:
        return qulonglong(c.queued);
    case State:
        return int(c.state) * 1000 + c.error;
    default:
        return shown(row, column);
    }
}

int ConnectionsModel::rowOf(std::uint64_t id) const
{
    const auto it = rowOf_.find(id);
    return it == rowOf_.end() ? -1 : it->second;
}

std::uint32_t ConnectionsModel::rate(int row) const
{
    return rateOf(rows_[size_t(row)]);
}

std::uint32_t ConnectionsModel::rateOf(const Row &row)
{
    return row.perSecond[slot(row.second - 1)];
}

void ConnectionsModel::restart(Row &row, std::int64_t second)
{
    row.perSecond.fill(0);
    row.second = second;
    row.linesAtSecond = row.info.linesIn;
    row.lastBusy = never;
}

bool ConnectionsModel::tick(Row &row, std::int64_t second)
{
    if (second <= row.second)
        return false;
    const std::uint64_t lines = row.info.linesIn - row.linesAtSecond;
    row.perSecond[slot(row.second)] = std::uint32_t(std::min<std::uint64_t>(lines, UINT32_MAX));
    if (lines != 0)
        row.lastBusy = row.second;
    // Seconds without a snapshot (the window's thread was busy) had none.
    for (std::int64_t s = row.second + 1; s < second && s <= row.second + seconds; ++s)
        row.perSecond[slot(s)] = 0;
    const bool moved = row.lastBusy >= row.second - seconds;
    row.second = second;
    row.linesAtSecond = row.info.linesIn;
    return moved;
}

void ConnectionsModel::update(std::vector<net::ConnectionInfo> snapshot, std::int64_t nowMs, bool watched)
{
    ++updates_;
    nowMs_ = nowMs;
    const std::int64_t second = nowMs / 1000;
    std::vector<net::ConnectionInfo> added;
    std::vector<int> changed;
    for (net::ConnectionInfo &info : snapshot) {
        const auto it = rowOf_.find(info.id);
        if (it == rowOf_.end()) {
            added.push_back(std::move(info));
            continue;
        }
        Row &row = rows_[size_t(it->second)];
        row.seen = updates_;
        const bool same = sameCounts(row.info, info);
        row.info = std::move(info);
        if (!watched)
            restart(row, second);
        if (tick(row, second) || !same)
            changed.push_back(it->second);
    }
    if (!changed.empty()) {
        // One signal for the lot: a sorted view places every row it names
        // again, and does it faster once than in many small pieces.
        const auto [first, last] = std::minmax_element(changed.begin(), changed.end());
        emit dataChanged(index(*first, 0), index(*last, Columns - 1));
    }
    removeUnseen();
    if (added.empty())
        return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(added.size()) - 1);
    for (net::ConnectionInfo &info : added) {
        Row row;
        row.info = std::move(info);
        row.seen = updates_;
        restart(row, second);
        rowOf_[row.info.id] = int(rows_.size());
        rows_.push_back(std::move(row));
    }
    endInsertRows();
}

void ConnectionsModel::removeUnseen()
{
    bool removed = false;
    // From the end, so that the rows before each run keep their places.
    for (int last = int(rows_.size()) - 1; last >= 0; --last) {
        if (rows_[size_t(last)].seen == updates_)
            continue;
        int first = last;
        while (first > 0 && rows_[size_t(first - 1)].seen != updates_)
            --first;
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        removed = true;
        last = first;
    }
    if (!removed)
        return;
    rowOf_.clear();
    for (size_t i = 0; i < rows_.size(); ++i)
        rowOf_[rows_[i].info.id] = int(i);
}
