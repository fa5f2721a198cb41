// Fuzzes the cutter that connections read ahead with. An arbitrary byte
// stream, cut into reads of arbitrary sizes (up to all the room the cutter
// offers), must give exactly the lines that a cutter fed one byte at a time,
// written below from the line ends' rules, gives; each with its end, the
// bytes it took and the number of the read that brought its end, and no
// more held after a read than a piece. After a read, what is held may be
// taken as a line without its end, as a connection does once its client has
// fallen quiet.
//
// Input: the piece limit (1 to 1100), where lines end (LF, CR, any, or a
// delimiter of 1 to 4 bytes), then reads, each a length, its bytes and
// whether what is held is taken after it (see FuzzedDataProvider).

#include "linecutter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using At = net::LineEnds::At;

struct Line {
    std::string text;
    int taken;
    std::int64_t read;
    LineEnd end;
    bool operator==(const Line &) const = default;
};

// One byte at a time: a line ends where its end's bytes are the last of it
// (less one CR just before an LF, for LF), its end within `limit` bytes; a
// line that reaches `limit` bytes with no end among them is a piece of its
// own. With `any`, a CR's line waits for the next byte of the same read:
// an LF makes the end CR LF; at the read's end it is a CR's, and an LF
// first in the next read is the rest of that end. What has not ended when
// the stream does is no line, unless taken as it stands.
class OneByOne {
public:
    OneByOne(size_t limit, net::LineEnds ends) : limit_(limit), ends_(std::move(ends)) {}

    void feed(char c, std::int64_t read, std::vector<Line> &out)
    {
        if (afterCr_) {
            afterCr_ = false;
            if (c == '\n') {
                ++untold_;
                return;
            }
        }
        if (crWaits_) {
            crWaits_ = false;
            if (c == '\n') {
                emit(current_, 2, read, LineEnd::crlf, out);
                return;
            }
            emit(current_, 1, read, LineEnd::cr, out);
        }
        switch (ends_.at) {
        case At::lf:
            if (c == '\n') {
                const bool cr = !current_.empty() && current_.back() == '\r';
                std::string text = current_.substr(0, current_.size() - (cr ? 1 : 0));
                const int taken = int(current_.size()) + 1;
                current_.clear();
                push(text, taken, read, cr ? LineEnd::crlf : LineEnd::lf, out);
                return;
            }
            break;
        case At::cr:
            if (c == '\r')
                return emit(current_, 1, read, LineEnd::cr, out);
            break;
        case At::any:
            if (c == '\n')
                return emit(current_, 1, read, LineEnd::lf, out);
            if (c == '\r') {
                crWaits_ = true;
                return;
            }
            break;
        case At::delimiter: {
            const std::string &d = ends_.delimiter;
            const std::string withIt = current_ + c;
            if (withIt.size() >= d.size() && withIt.compare(withIt.size() - d.size(), d.size(), d) == 0) {
                const std::string text = withIt.substr(0, withIt.size() - d.size());
                current_.clear();
                push(text, int(withIt.size()), read, LineEnd::delimiter, out);
                return;
            }
            break;
        }
        }
        current_ += c;
        if (current_.size() == limit_) {
            std::string text = current_;
            current_.clear();
            push(text, int(limit_), read, LineEnd::cut, out);
        }
    }

    void endOfRead(std::int64_t read, std::vector<Line> &out)
    {
        if (!crWaits_)
            return;
        crWaits_ = false;
        emit(current_, 1, read, LineEnd::cr, out);
        afterCr_ = true;
    }

    void takeRest(std::int64_t read, std::vector<Line> &out)
    {
        afterCr_ = false;
        if (current_.empty())
            return;
        std::string text = current_;
        current_.clear();
        push(text, int(text.size()), read, LineEnd::unended, out);
    }

private:
    // The line held, ended by `endBytes` bytes that are not in it.
    void emit(std::string &text, int endBytes, std::int64_t read, LineEnd end, std::vector<Line> &out)
    {
        const std::string done = text;
        text.clear();
        push(done, int(done.size()) + endBytes, read, end, out);
    }
    void push(const std::string &text, int taken, std::int64_t read, LineEnd end, std::vector<Line> &out)
    {
        out.push_back({text, taken + untold_, read, end});
        untold_ = 0;
    }

    size_t limit_;
    net::LineEnds ends_;
    std::string current_;
    bool crWaits_ = false;
    bool afterCr_ = false;
    int untold_ = 0;
};

[[noreturn]] void fail(const char *what, size_t index)
{
    std::fprintf(stderr, "line %zu: %s\n", index, what);
    std::abort();
}

net::LineEnds consumeEnds(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 1:
        return {At::cr, {}};
    case 2:
        return {At::any, {}};
    case 3: {
        std::string delimiter = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 4));
        if (!delimiter.empty())
            return {At::delimiter, delimiter};
        break;
    }
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const size_t limit = in.ConsumeIntegralInRange<size_t>(1, 1100);
    const net::LineEnds ends = consumeEnds(in);
    net::LineCutter cutter;
    OneByOne reference(limit, ends);
    std::vector<Line> got, expected;
    for (std::int64_t read = 1; in.remaining_bytes() > 0; ++read) {
        const std::span<char> room = cutter.room();
        if (room.empty())
            fail("no room for a read", got.size());
        const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, room.size()));
        if (bytes.empty())
            break;
        const bool takeRest = in.ConsumeBool();
        std::copy(bytes.begin(), bytes.end(), room.begin());
        cutter.filled(bytes.size(), read);
        for (char c : bytes)
            reference.feed(c, read, expected);
        reference.endOfRead(read, expected);
        while (const auto line = cutter.next(limit, ends))
            got.push_back({std::string(line->text), line->taken, line->arrivalMs, line->end});
        if (cutter.held() >= limit)
            fail("more held than a piece after a read", got.size());
        if (takeRest) {
            if (const auto line = cutter.rest())
                got.push_back({std::string(line->text), line->taken, line->arrivalMs, line->end});
            reference.takeRest(read, expected);
            if (cutter.held() != 0)
                fail("bytes held after the rest was taken", got.size());
        }
    }
    if (got.size() != expected.size())
        fail("another number of lines", std::min(got.size(), expected.size()));
    for (size_t i = 0; i < got.size(); ++i)
        if (!(got[i] == expected[i]))
            fail(got[i].text != expected[i].text     ? "another text"
                 : got[i].end != expected[i].end     ? "another end"
                 : got[i].taken != expected[i].taken ? "another length"
                                                     : "another read",
                 i);
    return 0;
}
