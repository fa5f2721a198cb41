// Fuzzes the line format. An arbitrary byte stream, cut into arbitrary
// pieces, goes through a real loopback TCP connection into ReceiveLine with
// an arbitrary buffer size, and every result is checked against the plain
// model below, written from the format's rules and not from net.cpp. Some
// pieces arrive while ReceiveLine already waits, so that one text is put
// together from several reads. After each result, what is still unread in
// the socket must be exactly what the model has not consumed: ReceiveLine
// may never take bytes past the end of its line.
//
// Input: the buffer size (2 to 1100), then pieces, each a length, whether it
// arrives while ReceiveLine waits, and its bytes (see FuzzedDataProvider).

#include "net.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// ---- the model --------------------------------------------------------------

struct Outcome {
    int result;        // -1, or the number of bytes this text consumed
    std::string text;  // as the C string the buffer holds
};

std::string cString(std::string_view bytes)
{
    return std::string(bytes.substr(0, bytes.find('\0')));
}

// The next outcome, given the bytes that have arrived and not been consumed
// yet and whether the stream has ended; nothing when it depends on bytes
// still to come.
//
// A line is the bytes up to LF; a CR just before the LF is dropped. A text
// holds at most size - 1 bytes: a longer line is cut into pieces of size - 1
// bytes (a CR that ends a piece stays in it; if the next byte is the LF, the
// next text is empty). The result is the number of bytes consumed: the
// line's bytes and its LF, or size - 1 at a cut. A zero byte ends the text as
// a C string. A partial line when the stream ends gives -1.
std::optional<Outcome> next(std::string_view pending, bool ended, int size)
{
    const size_t limit = size_t(size) - 1;
    for (size_t k = 0; k < pending.size() && k < limit; ++k) {
        if (pending[k] != '\n')
            continue;
        std::string_view line = pending.substr(0, k);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return Outcome{int(k) + 1, cString(line)};
    }
    if (pending.size() >= limit)
        return Outcome{int(limit), cString(pending.substr(0, limit))};
    if (ended)
        return Outcome{-1, {}};
    return std::nullopt;
}

// ---- the connection ---------------------------------------------------------

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_receive_line: %s\n", what);
    std::abort();
}

// A system call that failed: with why.
[[noreturn]] void failWithErrno(const char *what)
{
    std::fprintf(stderr, "fuzz_receive_line: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

int listener()
{
    static const int fd = [] {
        const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (l == -1 || ::bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(l, 16) != 0)
            failWithErrno("no listening socket on 127.0.0.1");
        return l;
    }();
    return fd;
}

// One loopback connection: the writer plays the client, the reader is what
// ReceiveLine reads. Calls that libFuzzer's timer signal can interrupt are
// made again.
struct Connection {
    Connection()
    {
        support::Fd client = support::connectClient(support::localPort(listener()));
        if (client.get() == -1)
            failWithErrno("cannot connect");
        writer = client.release();
        const int on = 1;
        ::setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // each piece goes out as it is sent
        do
            reader = ::accept4(listener(), nullptr, nullptr, SOCK_CLOEXEC);
        while (reader == -1 && errno == EINTR);
        if (reader == -1)
            failWithErrno("cannot accept");
    }
    ~Connection()
    {
        // A reset rather than an orderly close leaves no TIME_WAIT behind:
        // a long run would otherwise use up the local ports.
        const linger abort{1, 0};
        ::setsockopt(writer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(writer);
        ::close(reader);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void send(std::string_view bytes) const
    {
        if (!support::sendAll(writer, bytes))
            failWithErrno("send failed");
    }
    int unread() const
    {
        int n = -1;
        ::ioctl(reader, SIOCINQ, &n);
        return n;
    }

    int writer;
    int reader;
};

struct Piece {
    std::string bytes;
    bool late;  // sent while ReceiveLine waits
};

// What remains unread must be what the model has not consumed, byte for byte.
void checkRemainder(const Connection &c, std::string_view expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (c.unread() != int(expected.size())) {  // wait until everything sent has arrived
        if (std::chrono::steady_clock::now() > deadline)
            fail("bytes taken past the end of the line, or lost");
        std::this_thread::yield();
    }
    std::string unread(expected.size() + 1, '\0');
    const ssize_t n = ::recv(c.reader, unread.data(), unread.size(), MSG_PEEK | MSG_DONTWAIT);
    if (std::string_view(unread.data(), size_t(n > 0 ? n : 0)) != expected)
        fail("the bytes left in the socket are not the rest of the stream");
}

}  // namespace

// The socket layer started as the program starts it, so that ReceiveLine runs
// beside a running sender, as it does in the server.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    net::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int bufferSize = in.ConsumeIntegralInRange<int>(2, 1100);
    std::vector<Piece> pieces;
    std::string stream;
    while (in.remaining_bytes() > 0) {
        const bool late = in.ConsumeBool();
        std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 1100));
        if (bytes.empty())
            break;
        stream += bytes;
        pieces.push_back({std::move(bytes), late});
    }

    Connection c;
    size_t sent = 0;      // bytes of the stream handed to the writer
    size_t consumed = 0;  // bytes the model says ReceiveLine has taken
    bool ended = false;   // the writer has shut down its side
    size_t piece = 0;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));  // exactly the size given: AddressSanitizer sees any overrun

    for (;;) {
        const auto pending = [&] { return std::string_view(stream).substr(consumed, sent - consumed); };
        std::optional<Outcome> expected = next(pending(), ended, bufferSize);
        std::thread lateSender;
        if (!expected) {
            if (piece < pieces.size() && !pieces[piece].late) {
                c.send(pieces[piece].bytes);
                sent += pieces[piece++].bytes.size();
                continue;
            }
            if (piece == pieces.size()) {
                ::shutdown(c.writer, SHUT_WR);
                ended = true;
                continue;
            }
            // Late pieces: the ones that complete the next text, sent one by
            // one while ReceiveLine waits (the end of the stream too, if they
            // are the last).
            const size_t first = piece;
            while (!expected) {
                if (piece == pieces.size())
                    ended = true;
                else
                    sent += pieces[piece++].bytes.size();
                expected = next(pending(), ended, bufferSize);
            }
            const size_t last = piece;
            lateSender = std::thread([&c, &pieces, first, last, ended] {
                for (size_t p = first; p < last; ++p) {
                    if (p > first) {
                        // Give ReceiveLine time to take the previous piece,
                        // so that each one arrives by itself; this changes
                        // only how the bytes arrive, not what is expected.
                        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
                        while (c.unread() > 0 && std::chrono::steady_clock::now() < until)
                            std::this_thread::yield();
                    }
                    c.send(pieces[p].bytes);
                }
                if (ended)
                    ::shutdown(c.writer, SHUT_WR);
            });
        }

        std::memset(buffer.data(), '#', buffer.size());
        const int result = ReceiveLine(c.reader, buffer.data(), bufferSize);
        if (lateSender.joinable())
            lateSender.join();
        if (result != expected->result)
            fail("wrong result");
        if (result == -1)
            break;
        if (!std::memchr(buffer.data(), '\0', buffer.size()) || std::string(buffer.data()) != expected->text)
            fail("wrong text");
        consumed += size_t(result);
        checkRemainder(c, std::string_view(stream).substr(consumed, sent - consumed));
    }
    if (c.unread() > 0)
        fail("bytes left after the end of the stream");
    return 0;
}
