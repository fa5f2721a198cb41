#include "payload.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace bench {

namespace {

// "abc...z" over and over, a whole number of times: a line's filler is
// copied from it rather than made a byte at a time, so that the flooding
// clients cost little beside the server they flood.
const std::string &alphabets()
{
    static const std::string a = [] {
        std::string s(26 * 64, 'a');
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = char('a' + i % 26);
        return s;
    }();
    return a;
}

void appendPayload(std::string &out, int client, int seq, int bytes)
{
    char head[32];
    const int n = std::snprintf(head, sizeof head, "client %05d line %07d ", client, seq);
    out.append(head, size_t(n));
    // Byte i of the line is 'a' + (i + client + seq) % 26.
    const std::string &a = alphabets();
    size_t at = size_t(n + client + seq) % 26;
    for (size_t left = size_t(std::max(0, bytes - n)); left > 0;) {
        const size_t take = std::min(left, a.size() - at);
        out.append(a, at, take);
        left -= take;
        at = (at + take) % 26;
    }
}

}  // namespace

std::string payload(int client, int seq, int bytes)
{
    std::string line;
    appendPayload(line, client, seq, bytes);
    return line;
}

std::string payloadLines(int client, int first, int count, int bytes)
{
    std::string out;
    out.reserve(size_t(count) * size_t(bytes + 1));
    for (int k = first; k < first + count; ++k) {
        appendPayload(out, client, k, bytes);
        out += '\n';
    }
    return out;
}

void movePayloadLines(std::string &lines, int client, int first, int count, int bytes)
{
    lines.resize(size_t(count) * size_t(bytes + 1));
    for (int k = 0; k < count; ++k) {
        char head[32];
        const int n = std::snprintf(head, sizeof head, "client %05d line %07d ", client, first + k);
        lines.replace(size_t(k) * size_t(bytes + 1), size_t(n), head, size_t(n));
    }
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
