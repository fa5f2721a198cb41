// MakeContext and Fingerprint: a listener's certificate, key and client CA
// loaded into one context.

#include "context.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tls {

namespace {

struct CtxFree {
    void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// Opened first by hand, so that a file that is not there is said as the
// system says it, not as a PEM library's "system lib".
bool readable(const std::string &file, std::string &error)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
    if (!f) {
        error = file + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool failed(const std::string &file, std::string &error)
{
    error = file + ": " + LastError();
    return false;
}

bool load(SSL_CTX *ctx, const Credentials &c, std::string &error)
{
    if (!readable(c.certificate, error))
        return false;
    if (SSL_CTX_use_certificate_chain_file(ctx, c.certificate.c_str()) != 1)
        return failed(c.certificate, error);
    if (!readable(c.key, error))
        return false;
    // OpenSSL checks the pair as it takes the key; its "key values
    // mismatch" would not say which files.
    const bool taken = SSL_CTX_use_PrivateKey_file(ctx, c.key.c_str(), SSL_FILETYPE_PEM) == 1;
    if (!taken && ERR_GET_REASON(ERR_peek_last_error()) != X509_R_KEY_VALUES_MISMATCH)
        return failed(c.key, error);
    if (!taken || SSL_CTX_check_private_key(ctx) != 1) {
        ERR_clear_error();
        error = c.key + ": does not match the certificate in " + c.certificate;
        return false;
    }
    if (c.clientCa.empty())
        return true;
    if (!readable(c.clientCa, error))
        return false;
    if (SSL_CTX_load_verify_locations(ctx, c.clientCa.c_str(), nullptr) != 1)
        return failed(c.clientCa, error);
    STACK_OF(X509_NAME) *names = SSL_load_client_CA_file(c.clientCa.c_str());
    if (!names)
        return failed(c.clientCa, error);
    SSL_CTX_set_client_CA_list(ctx, names);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    return true;
}

std::string fingerprintOf(const X509 *certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

}  // namespace

std::string LastError()
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    const char *reason = e != 0 ? ERR_reason_error_string(e) : nullptr;
    return reason ? reason : "unknown error";
}

std::shared_ptr<const Context> MakeContext(const Credentials &credentials, std::string &error)
{
    ERR_clear_error();
    std::unique_ptr<SSL_CTX, CtxFree> made(SSL_CTX_new(TLS_server_method()));
    SSL_CTX *const ctx = made.get();
    if (!ctx) {
        error = "TLS: " + LastError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A client that closes without close_notify has ended its stream, as a
    // TCP client does: that is how most line clients end.
    // No renegotiation: a write from another thread must never need a read.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    // A line's write resumes from where the socket stopped taking it, with
    // the rest of the line; idle connections (thousands) keep no buffers.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                              SSL_MODE_RELEASE_BUFFERS);
    // No TLS 1.3 session tickets: the server sends nothing a client did not
    // ask for, as over plain TCP. A client that only writes never reads
    // them, and its system, closing a socket with unread bytes, resets the
    // connection and drops the lines it had not sent yet.
    SSL_CTX_set_num_tickets(ctx, 0);
    // Needed for resumed sessions once client certificates are verified.
    static const unsigned char sessionContext[] = "lineserver";
    SSL_CTX_set_session_id_context(ctx, sessionContext, sizeof sessionContext - 1);
    if (!load(ctx, credentials, error))
        return nullptr;
    std::string fingerprint = fingerprintOf(SSL_CTX_get0_certificate(ctx));
    auto context = std::make_shared<const Context>(ctx, std::move(fingerprint));
    made.release();  // the context's now
    return context;
}

std::string Fingerprint(const Context &context)
{
    return context.fingerprint();
}

}  // namespace tls
