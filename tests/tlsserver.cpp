/*
 * Adds a TLS listener to the server fixture and makes certificates for tests by running the
 * openssl tool. The constructor builds the credentials, the context from them and then the socket
 * on which a worker is started.
 */
#include "tlsserver.h"

#include "net.h"
#include "support/child.h"
#include "support/loopback.h"
#include "Unit2.h"

#include <QTest>

namespace support {

std::unique_ptr<TlsClient> tlsClient(int port, const TlsClientOptions &options)
{
    // Held by pointer, as TlsClient can be neither copied nor moved out of the thread that makes
    // it.
    return served([&] { return std::make_unique<TlsClient>(port, options); });
}

TlsServer::TlsServer(const std::string &clientCa)
{
    // A failed QVERIFY returns from the constructor, so the later steps are skipped and tlsPort
    // stays -1.
    QVERIFY(folder.isValid());
    std::string error;
    credentials.clientCa = clientCa;
    QVERIFY2(tls::KeepSelfSigned(folder.path().toStdString(), credentials, error), error.c_str());
    context = tls::MakeContext(credentials, error);
    QVERIFY2(context, error.c_str());
    tlsListener = net::MakeListenSocket(0, context);
    QVERIFY(tlsListener != -1);
    listenSockets.push_back(tlsListener);
    WorkerThread::Start<TWaitClientThread>(tlsListener);
    tlsPort = localPort(tlsListener);
}

std::vector<std::string> listed(const QStringList &arguments)
{
    std::vector<std::string> out;
    for (const QString &a : arguments)
        out.push_back(a.toStdString());
    return out;
}

std::optional<QString> run(const char *program, const QStringList &arguments)
{
    Child p(program, listed(arguments));
    QStringList out;
    const bool ended = p.started() && waitFor([&] {
        out += p.newLines();
        return p.ended();
    }, 20000, {.events = false});
    // Once more, for lines written between the last newLines and the program's end.
    out += p.newLines();
    if (!ended || !p.endedWell())
        return std::nullopt;
    return out.join('\n').trimmed();
}

bool ClientCertificates::make()
{
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2"};
    // The order matters: the authority and the request must exist before the third command signs.
    // The first failure stops the chain, while a run that prints nothing still succeeds, since it
    // gives an empty text and not nullopt.
    return folder.isValid() &&
           run("openssl", QStringList{"req", "-x509", "-keyout", path("ca.key"), "-out", path("ca.pem"), "-subj",
                                      "/CN=test authority"} + ec) &&
           run("openssl", QStringList{"req", "-keyout", path("client.key"), "-out", path("client.csr"), "-subj",
                                      "/CN=tls client/O=lineserver tests"} + ec) &&
           run("openssl", {"x509", "-req", "-in", path("client.csr"), "-CA", path("ca.pem"), "-CAkey",
                           path("ca.key"), "-CAcreateserial", "-days", "2", "-out", path("client.pem")}) &&
           run("openssl", QStringList{"req", "-x509", "-keyout", path("self.key"), "-out", path("self.pem"),
                                      "-subj", "/CN=nobody's"} + ec);
}

}  // namespace support
