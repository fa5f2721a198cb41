#pragma once
// The lines the benchmark's clients send, and the check that each came
// whole, once and in its client's order.

#include <string>
#include <string_view>
#include <vector>

namespace bench {

constexpr int lineBytes = 60;  // without the LF
constexpr int wideLineBytes = 894;  // the wide flood's
constexpr int longestLineBytes = 998;  // the longest that shows as one line

// Line `seq` of client `client`: `bytes` bytes (at least 26) that name both
// and whose filler depends on them, so a line cut, mixed or shifted shows at once.
std::string payload(int client, int seq, int bytes = lineBytes);
// The lines first..first+count-1 of a client, each followed by LF.
std::string payloadLines(int client, int first, int count, int bytes = lineBytes);
// Turns `lines`, made by payloadLines(client, first - n, n, bytes) with n a
// multiple of 26 and at least `count`, into payloadLines(client, first,
// count, bytes): a line's filler comes round again every 26 lines, so only
// the numbers are written anew.
void movePayloadLines(std::string &lines, int client, int first, int count, int bytes);
// Reads a line made by payload(), of any length; false when it is not
// exactly such a line.
bool parsePayload(std::string_view text, int &client, int &seq);

// Checks a stream of lines from many clients: each line whole, each client's
// lines once each and in order. Feed the lines as they appear.
class OrderCheck {
public:
    OrderCheck(int clients, int linesEach) : next_(size_t(clients), 0), linesEach_(linesEach) {}
    void line(std::string_view text);
    bool complete() const;      // every line of every client seen, nothing else
    long whole() const { return whole_; }
    long broken() const { return broken_; }       // not a line any client sent
    long outOfOrder() const { return outOfOrder_; }  // a client's line missing, repeated or moved
    std::string summary() const;

private:
    std::vector<int> next_;
    int linesEach_;
    long whole_ = 0, broken_ = 0, outOfOrder_ = 0;
};

}  // namespace bench
