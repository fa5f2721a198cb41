#pragma once
// The listener fixture with a TLS listener beside its plain one, and TLS
// clients whose waits leave the display served.

#include "server.h"
#include "support/tlsclient.h"
#include "tls.h"

#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace support {

// Runs `f` on a thread of its own while this thread serves the display, and
// gives what it returns: a client that waits for the server must not keep
// the window's thread, which the server's lines wait for, from running.
template <class F>
auto served(F f, int ms = 60000)
{
    std::optional<decltype(f())> result;
    std::atomic<bool> done{false};
    std::thread t([&] {
        result.emplace(f());
        done = true;
    });
    waitFor([&] { return done.load(); }, ms);
    t.join();
    return std::move(*result);
}

// A TLS client of `port` whose handshake is made while the display is served.
std::unique_ptr<TlsClient> tlsClient(int port, const TlsClientOptions &options = {});

// Server with one more listener, whose clients speak TLS with a certificate
// made for the fixture in a folder of its own (`credentials`; with
// `clientCa`, clients must show one it signed).
struct TlsServer : Server {
    explicit TlsServer(const std::string &clientCa = {});
    QTemporaryDir folder;
    tls::Credentials credentials;
    std::shared_ptr<const tls::Context> context;
    int tlsListener = -1;
    int tlsPort = -1;
};

// The arguments as the system takes them.
std::vector<std::string> listed(const QStringList &arguments);

// Runs a program to its end: its standard output, or none when it failed.
// Not QProcess: its child shares this process's memory until it executes,
// which ThreadSanitizer takes for a fork of its own.
std::optional<QString> run(const char *program, const QStringList &arguments);

// A certificate authority and a client certificate it signed, and one that
// signed itself ("ca", "client", "self": .pem and .key), made with the
// openssl tool.
struct ClientCertificates {
    QTemporaryDir folder;
    QString path(const char *name) const { return folder.filePath(name); }
    bool make();
};

}  // namespace support
