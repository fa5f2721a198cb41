/*
 * Makes lines that can be verified from their own text, and verifies them. A line's header yields
 * client and number, from which the whole line is built again and compared. The order check relies
 * on this and keeps, per client, the number it expects next.
 */
#include "payload.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace bench {

std::string payload(int client, int seq, int bytes)
{
    char head[32];
    // With numbers within their padding the header takes 26 bytes, the least parsePayload()
    // accepts.
    const int n = std::snprintf(head, sizeof head, "client %05d line %07d ", client, seq);
    std::string line(head, size_t(n));
    for (int i = n; i < bytes; ++i)
        line += char('a' + (i + client + seq) % 26);
    return line;
}

std::string payloadLines(int client, int first, int count, int bytes)
{
    std::string out;
    out.reserve(size_t(count) * size_t(bytes + 1));
    for (int k = first; k < first + count; ++k) {
        out += payload(client, k, bytes);
        out += '\n';
    }
    return out;
}

bool parsePayload(std::string_view text, int &client, int &seq)
{
    if (text.size() < 26 || text.substr(0, 7) != "client ")
        return false;
    if (std::sscanf(std::string(text.substr(0, 26)).c_str(), "client %5d line %7d", &client, &seq) != 2 || client < 0 ||
        seq < 0)
        return false;
    return text == payload(client, seq, int(text.size()));
}

void OrderCheck::line(std::string_view text)
{
    int client = -1, seq = -1;
    if (!parsePayload(text, client, seq) || size_t(client) >= next_.size()) {
        ++broken_;
        return;
    }
    ++whole_;
    if (seq != next_[size_t(client)])
        ++outOfOrder_;
    // Counting resumes after the line seen, so one gap counts once: 3, 5, 6 is one out of order.
    next_[size_t(client)] = seq + 1;
}

bool OrderCheck::complete() const
{
    if (broken_ != 0 || outOfOrder_ != 0)
        return false;
    for (int n : next_)
        if (n != linesEach_)
            return false;
    return true;
}

std::string OrderCheck::summary() const
{
    std::ostringstream s;
    s << whole_ << " whole lines, " << broken_ << " broken, " << outOfOrder_ << " out of order";
    long missing = 0;
    for (int n : next_)
        missing += std::max(0, linesEach_ - n);
    if (missing)
        s << ", about " << missing << " missing";
    return s.str();
}

}  // namespace bench
