#pragma once
// The OpenSSL context behind tls::Context. Private to tls/.

#include "tls.h"

#include <openssl/ssl.h>

#include <string>

namespace tls {

class Context {
public:
    // Takes `ctx` over.
    Context(SSL_CTX *ctx, std::string fingerprint) : ctx_(ctx), fingerprint_(std::move(fingerprint)) {}
    ~Context() { SSL_CTX_free(ctx_); }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    // Sessions are made from it on any thread: OpenSSL locks what SSL_new
    // changes in a context (its reference count, its session cache).
    SSL_CTX *get() const { return ctx_; }
    const std::string &fingerprint() const { return fingerprint_; }

private:
    SSL_CTX *const ctx_;
    const std::string fingerprint_;
};

// The reason of the oldest error OpenSSL holds for this thread ("unknown
// error" when there is none), the errors then cleared.
std::string LastError();

}  // namespace tls
