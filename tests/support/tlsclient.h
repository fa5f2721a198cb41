#pragma once
// A TLS client on the loopback address, made with OpenSSL's own client API:
// handshake, bytes both ways and the server's end, each with a deadline.

#include "fd.h"

#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace support {

struct TlsClientOptions {
    std::string certificate;  // the client's own (PEM), with its key; none: it shows none
    std::string key;
    int maxVersion = 0;    // TLS1_2_VERSION, say; 0: the highest there is
    int receiveBuffer = 0; // set before connecting: such a client that stops reading fills at once
};

// How the server ended the session, as the client saw it.
enum class TlsEnd {
    closeNotify,  // its close_notify, then the end of the stream
    closed,       // the stream's end without one
    failed,       // a reset, or a broken session
    none,         // nothing within the time
};

// The server's certificate is taken as it comes (the tests compare its
// fingerprint themselves). NOT thread safe; one a thread.
class TlsClient {
public:
    // Connects to 127.0.0.1:port and makes the handshake, `ms` at most.
    explicit TlsClient(int port, const TlsClientOptions &options = {}, int ms = 10000);
    // Makes the handshake over `connected`, a TCP client already connected.
    explicit TlsClient(Fd connected, const TlsClientOptions &options = {}, int ms = 10000);
    ~TlsClient();
    TlsClient(const TlsClient &) = delete;
    TlsClient &operator=(const TlsClient &) = delete;

    // Whether the handshake finished; if not, why not.
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }
    int fd() const { return fd_.get(); }
    // "TLSv1.3"; the server certificate's SHA-256 fingerprint, "AA:BB:...".
    std::string version() const;
    std::string serverFingerprint() const;

    // Sends all of `bytes` within `ms`; false when the session fails first.
    bool send(std::string_view bytes, int ms = 10000);
    // The next line, without its CR LF or LF, within `ms`; false if none.
    bool readLine(std::string &line, int ms = 10000);
    // Reads (and drops) until the server ends the session, `ms` at most.
    TlsEnd awaitEnd(int ms = 10000);
    // Sends close_notify; the socket stays open, for the server's answer.
    void sendCloseNotify();
    // Closes the socket at once, whatever the server has sent that was not read.
    void closeSocket() { fd_.reset(); }

private:
    void handshake(const TlsClientOptions &options, int ms);
    // SSL_read into the buffer until a read brought something or `ms` pass;
    // sets end_ when the stream ends.
    bool readMore(int ms);

    Fd fd_;
    SSL_CTX *ctx_ = nullptr;
    SSL *ssl_ = nullptr;
    bool ok_ = false;
    std::string error_;
    std::string buffered_;
    TlsEnd end_ = TlsEnd::none;
};

}  // namespace support
