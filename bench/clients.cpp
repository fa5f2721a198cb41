#include "clients.h"

#include "common.h"
#include "net.h"
#include "payload.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/tlsclient.h"
#include "support/traffic.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace bench {

namespace {

// Lines are made and sent in slices: one client of a million 60-byte lines
// then holds some 600 KB of them at a time, not 61 MB.
constexpr int sliceLines = 26 * 385;  // a multiple of 26: see movePayloadLines

}  // namespace

Flood::Flood(int port, int clients, int linesEach, int bytes, bool tls)
    : port_(port), linesEach_(linesEach), bytes_(bytes), tls_(tls)
{
    for (int i = 0; i < clients; ++i)
        threads_.emplace_back([this, i] { client(i); });
}

Flood::~Flood()
{
    go();  // a flood never started still ends
    join();
}

void Flood::waitReady()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_ == int(threads_.size()); });
}

void Flood::go()
{
    {
        std::lock_guard lock(mutex_);
        go_ = true;
    }
    changed_.notify_all();
}

void Flood::join()
{
    for (auto &t : threads_)
        if (t.joinable())
            t.join();
}

void Flood::client(int index)
{
    std::string slice = payloadLines(index, 0, std::min(sliceLines, linesEach_), bytes_);
    // Connected before the start, one after another: the figure is the
    // ingest of lines, not how a peer copes with a burst of handshakes
    // (ncat's listen queue holds ten). One the peer dropped is sent again by
    // the system, and the client waits up to 30 s for that rather than giving
    // up on a handshake the peer may still complete.
    support::Fd s;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready_ == index; });
    }
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    while ((s = support::connectClient(port_, nullptr, AF_INET, 0, 30000)).get() == -1 && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The handshake too before the start: what is timed is the lines.
    std::unique_ptr<support::TlsClient> session;
    if (tls_ && s.get() != -1) {
        session = std::make_unique<support::TlsClient>(std::move(s), support::TlsClientOptions{}, 30000);
        if (!session->ok())
            session.reset();
    }
    {
        std::unique_lock lock(mutex_);
        ++ready_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return go_; });
    }
    if (tls_ ? !session : s.get() == -1)
        ++connectFailures_;
    bool ok = tls_ ? session != nullptr : s.get() != -1;
    for (int first = 0; ok && first < linesEach_;) {
        ok = session ? session->send(slice, 600000) : support::sendAll(s.get(), slice);
        first += sliceLines;
        if (first < linesEach_)
            movePayloadLines(slice, index, first, std::min(sliceLines, linesEach_ - first), bytes_);
    }
    // A proper end: what the server sent is read (ncat's TLS 1.3 tickets;
    // a socket closed on unread bytes is reset, and what it had not sent
    // yet is lost), until the server closes in turn.
    if (session) {
        session->sendCloseNotify();
        session->awaitEnd(60000);
    }
    session.reset();
    s.reset();
    if (!ok)
        ++failures_;
    ++finished_;
}

// Connects `count` clients to 127.0.0.1:port one after another and holds them,
// talking to the process that started it through standard input and output:
//   prints "ready", waits for "go", connects, prints
//   "connected N failed F first_error TEXT";
//   on "check" prints "alive N" (connections the server has not closed or reset);
//   on "close", or at the end of its input, closes them all, prints "closed"
//   and ends.
FloodProcess::FloodProcess(int port, int clients, int linesEach, int bytes, bool tls)
    : child_(std::make_unique<Child>(std::vector<std::string>{selfPath(), "--flood", std::to_string(port),
                                                              std::to_string(clients), std::to_string(linesEach),
                                                              std::to_string(bytes), tls ? "tls" : "plain"}))
{
}

FloodProcess::~FloodProcess()
{
    go();  // a flood never started still ends
    join();
}

void FloodProcess::waitReady()
{
    ready(60000);
}

bool FloodProcess::ready(int ms)
{
    std::string line;
    while (!ready_ && child_->readLine(line, ms))
        ready_ = line == "ready";
    return ready_;
}

void FloodProcess::go()
{
    if (!std::exchange(started_, true))
        child_->writeLine("go");
}

bool FloodProcess::tookEnd(int ms)
{
    std::string line;
    if (!ended_ && child_->readLine(line, ms) && std::sscanf(line.c_str(), "done %d %d", &failures_, &connectFailures_) == 2)
        ended_ = true;
    return ended_;
}

bool FloodProcess::finished()
{
    return tookEnd(0);
}

void FloodProcess::join()
{
    if (!tookEnd(600000))
        failures_ = std::max(failures_, 1);
    child_->waitEnd(10000);
}

int floodClients(int port, int clients, int linesEach, int bytes, bool tls)
{
    Flood flood(port, clients, linesEach, bytes, tls);
    flood.waitReady();
    std::cout << "ready" << std::endl;
    std::string command;
    if (!std::getline(std::cin, command) || command != "go")
        return 1;
    flood.go();
    flood.join();
    std::cout << "done " << flood.failures() << ' ' << flood.connectFailures() << std::endl;
    return 0;
}

// A refused connection means nobody listens any more: it stops connecting
// then, and also after three handshakes in a row that timed out, or once
// `seconds` have passed.
int holdConnections(int port, int count, int seconds)
{
    net::RaiseOpenFilesLimit();
    std::cout << "ready" << std::endl;
    std::string command;
    if (!std::getline(std::cin, command) || command != "go")
        return 1;
    // Eight connect at a time, as a crowd of devices would: a handshake that
    // a short listen queue dropped is retried while the others go on.
    std::vector<support::Fd> held;
    held.reserve(size_t(count));
    std::mutex mutex;
    int started = 0, failed = 0, timedOutInARow = 0;
    bool stop = false;
    std::string firstError = "none";
    const auto giveUp = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> connectors;
    for (int t = 0; t < 8; ++t)
        connectors.emplace_back([&] {
            for (;;) {
                {
                    std::lock_guard lock(mutex);
                    if (stop || started == count || Clock::now() >= giveUp)
                        return;
                    ++started;
                }
                support::Fd s = support::connectClient(port, nullptr, AF_INET, 0, 5000);
                const int error = errno;
                std::lock_guard lock(mutex);
                if (s.get() != -1) {
                    held.push_back(std::move(s));
                    timedOutInARow = 0;
                    continue;
                }
                if (failed++ == 0)
                    firstError = std::string("\"") + std::strerror(error) + "\" after " + std::to_string(held.size());
                timedOutInARow = error == ETIMEDOUT ? timedOutInARow + 1 : 0;
                stop = stop || error == ECONNREFUSED || failed > 100 || timedOutInARow >= 3;
            }
        });
    for (auto &t : connectors)
        t.join();
    std::cout << "connected " << held.size() << " failed " << failed << " first_error " << firstError << std::endl;
    while (std::getline(std::cin, command) && command != "close") {
        if (command != "check")
            continue;
        size_t alive = 0;
        for (const support::Fd &s : held) {
            char byte;
            const ssize_t n = ::recv(s.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            alive += n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        std::cout << "alive " << alive << std::endl;
    }
    held.clear();
    std::cout << "closed" << std::endl;
    return 0;
}

}  // namespace bench
