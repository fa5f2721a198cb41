#pragma once
// The benchmark's clients: a flood of line senders on threads of the calling
// process, and a process that holds thousands of idle connections.

#include "child.h"
#include "payload.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// `clients` threads that each connect to 127.0.0.1:port, send `linesEach`
// lines of payload() of `bytes` bytes and close. Each prepares its first lines and connects,
// in turn, then waits for go(), so that the timing starts with every client
// ready. With `tls`, each makes its TLS handshake before it is ready and
// sends through its session.
class Flood {
public:
    Flood(int port, int clients, int linesEach, int bytes = lineBytes, bool tls = false);
    ~Flood();  // joins
    Flood(const Flood &) = delete;
    Flood &operator=(const Flood &) = delete;

    void waitReady();
    void go();
    bool finished() const { return finished_ == int(threads_.size()); }  // every client closed
    void join();
    int failures() const { return failures_; }               // clients that could not send all
    int connectFailures() const { return connectFailures_; }  // of them, those never connected

private:
    void client(int index);

    const int port_, linesEach_, bytes_;
    const bool tls_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int ready_ = 0;
    bool go_ = false;
    std::atomic<int> finished_{0};
    std::atomic<int> failures_{0};
    std::atomic<int> connectFailures_{0};
};

// The same flood from a process of its own (the role "--flood"): the
// measured process then spends none of its processor time, memory or
// threads on making and sending the lines, as with real clients.
class FloodProcess {
public:
    FloodProcess(int port, int clients, int linesEach, int bytes = lineBytes, bool tls = false);
    ~FloodProcess();
    FloodProcess(const FloodProcess &) = delete;
    FloodProcess &operator=(const FloodProcess &) = delete;

    void waitReady();
    // Whether every client is ready, waiting `ms` at most.
    bool ready(int ms);
    void go();
    bool finished();  // every client closed
    void join();
    int failures() const { return failures_; }
    int connectFailures() const { return connectFailures_; }

private:
    bool tookEnd(int ms);

    std::unique_ptr<Child> child_;
    bool ready_ = false, started_ = false, ended_ = false;
    int failures_ = 0, connectFailures_ = 0;
};

// The role "--flood PORT CLIENTS LINES BYTES [tls]": a Flood, told "go" on
// its standard input; it prints "ready", then "done FAILURES CONNECT_FAILURES".
int floodClients(int port, int clients, int linesEach, int bytes, bool tls = false);
// The role "--hold PORT COUNT SECONDS": see clients.cpp.
int holdConnections(int port, int count, int seconds);
// The role "--churn PORT SECONDS THREADS": see churn.cpp.
int churnClients(int port, int seconds, int threads);

}  // namespace bench
