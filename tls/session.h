#pragma once
// One connection's TLS session over its blocking socket, for the socket
// layer's receive (the connection's own thread) and send (any thread).
//
// OpenSSL takes no two calls on one session at once, and a reader waits for
// bytes far longer than a writer may be held up. So every call into the
// session is made under its mutex, with the socket non-blocking; a call
// that would wait lets go of the mutex and waits in poll(2) outside it. A
// writer's call never waits at all: it answers as send(2) does with
// MSG_DONTWAIT, and the caller polls for room as for a plain socket.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <sys/types.h>

typedef struct ssl_st SSL;

namespace tls {

class Context;

class Session {
public:
    // Over `fd`, which stays the caller's to shut down and close. Nothing is
    // made before Handshake.
    Session(std::shared_ptr<const Context> context, int fd);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The server's side of the handshake, on the connection's own thread,
    // once, before any Receive: "" once it has finished, else why not. A
    // handshake that has not finished within `limit` fails. Makes the
    // socket non-blocking for good.
    std::string Handshake(std::chrono::milliseconds limit);
    // Whether the handshake has finished. Thread safe.
    bool Ready() const { return ready_.load(std::memory_order_acquire); }
    // "TLSv1.3, TLS_AES_256_GCM_SHA384", and ", client certificate
    // SUBJECT" (RFC 2253) when the client showed one. After the handshake.
    std::string Description() const;

    // As recv(2) with `flags` of MSG_PEEK, MSG_DONTWAIT and MSG_WAITALL:
    // the text the client sent, 0 at the end of its stream (its
    // close_notify, or the connection closed or shut down), -1 with errno
    // on a failure (EPROTO: the session broke). The connection's thread only.
    ssize_t Receive(char *into, size_t length, int flags);
    // Whether text has come that Receive gives without reading the socket.
    bool Pending() const;

    // As send(2) with MSG_DONTWAIT and MSG_NOSIGNAL: -1 with EAGAIN while
    // the socket is full or before the handshake has finished; with EPIPE
    // once the session has failed or been closed. A write that EAGAIN cut
    // short is resumed by the next Send with the same bytes, which may come
    // from another place. Thread safe.
    ssize_t Send(const char *from, size_t length);
    // Sends close_notify if the socket has room for it (once; never waits),
    // after which Send sends nothing. Thread safe.
    void Close();

private:
    // Waits outside the lock until `fd_` is ready for what `wanted` (an
    // SSL_ERROR_WANT_...) asks, until `deadline`; false when it has passed.
    bool await(int wanted, std::chrono::steady_clock::time_point deadline) const;

    const std::shared_ptr<const Context> context_;
    const int fd_;
    mutable std::mutex mutex_;
    SSL *ssl_ = nullptr;   // guarded by mutex_; made by Handshake
    bool failed_ = false;  // guarded: no more calls but SSL_free
    bool closed_ = false;  // guarded: close_notify sent
    std::atomic<bool> ready_{false};
};

}  // namespace tls
