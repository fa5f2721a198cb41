// Fuzzes the cutter that connections read ahead with. An arbitrary byte
// stream, cut into reads of arbitrary sizes (up to all the room the cutter
// offers), must give exactly the lines that a cutter fed one byte at a time,
// written below from the format's rules, gives; each with the number of the
// read that brought its end, and no more held after a read than a piece.
//
// Input: the piece limit (1 to 1100), then reads, each a length and its
// bytes (see FuzzedDataProvider).

#include "linecutter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Line {
    std::string text;
    int taken;
    std::int64_t read;
    bool operator==(const Line &) const = default;
};

// One byte at a time: a line ends at LF, less one CR just before it; a line
// that reaches `limit` bytes with no LF among them is a piece of its own.
// What has not ended when the stream does is no line.
class OneByOne {
public:
    explicit OneByOne(size_t limit) : limit_(limit) {}
    void feed(char c, std::int64_t read, std::vector<Line> &out)
    {
        if (c == '\n') {
            std::string text = current_;
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            out.push_back({text, int(current_.size()) + 1, read});
            current_.clear();
            return;
        }
        current_ += c;
        if (current_.size() == limit_) {
            out.push_back({current_, int(limit_), read});
            current_.clear();
        }
    }

private:
    size_t limit_;
    std::string current_;
};

[[noreturn]] void fail(const char *what, size_t index)
{
    std::fprintf(stderr, "line %zu: %s\n", index, what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const size_t limit = in.ConsumeIntegralInRange<size_t>(1, 1100);
    net::LineCutter cutter;
    OneByOne reference(limit);
    std::vector<Line> got, expected;
    for (std::int64_t read = 1; in.remaining_bytes() > 0; ++read) {
        const std::span<char> room = cutter.room();
        if (room.empty())
            fail("no room for a read", got.size());
        const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, room.size()));
        if (bytes.empty())
            break;
        std::copy(bytes.begin(), bytes.end(), room.begin());
        cutter.filled(bytes.size(), read);
        for (char c : bytes)
            reference.feed(c, read, expected);
        while (const auto line = cutter.next(limit))
            got.push_back({std::string(line->text), line->taken, line->arrivalMs});
        if (cutter.held() >= limit)
            fail("more held than a piece after a read", got.size());
    }
    if (got.size() != expected.size())
        fail("another number of lines", std::min(got.size(), expected.size()));
    for (size_t i = 0; i < got.size(); ++i)
        if (!(got[i] == expected[i]))
            fail(got[i].text != expected[i].text     ? "another text"
                 : got[i].taken != expected[i].taken ? "another length"
                                                     : "another read",
                 i);
    return 0;
}
