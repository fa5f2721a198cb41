#pragma once
// The socket list of a run without a window, and what the socket layer knows
// of each connection on it: where it came from, since when, and how much it
// said and was sent. Window's thread, as the display binds it.

#include "display.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace headless {

struct Counts {
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
};

// One connection's figures, as `stats` gives them.
struct ConnectionStats {
    int socket = -1;
    std::string peer;  // "ADDR:PORT", "[ADDR]:PORT" for IPv6; "" when unknown
    qint64 sinceMs = 0;  // wall clock, ms since the epoch
    Counts in, out;
};

class Connections final : public display::EntryList {
public:
    // The entry list: socket numbers in the order of acceptance. Nothing is
    // ever selected: a command names its connection.
    int count() const override { return int(order_.size()); }
    void append(const QString &shown) override;
    int find(const QString &shown) const override;
    QString text(int position) const override { return QString::number(order_[size_t(position)]); }
    void remove(int position) override;
    int selected() const override { return -1; }
    void select(int) override {}

    bool listed(int socket) const { return known_.count(socket) != 0; }
    std::vector<int> sockets() const { return order_; }
    // The peer of a listed connection; "" for any other socket.
    std::string peer(int socket) const;

    // Every listed connection's figures, in the order of acceptance: every
    // line and byte that came (line ends too) and that went, with its end.
    std::vector<ConnectionStats> snapshot() const;

private:
    std::vector<int> order_;
    std::unordered_map<int, std::string> known_;  // the peer of each listed socket
};

}  // namespace headless
