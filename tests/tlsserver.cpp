#include "tlsserver.h"

#include "net.h"
#include "support/loopback.h"
#include "Unit2.h"

#include <QTest>

namespace support {

std::unique_ptr<TlsClient> tlsClient(int port, const TlsClientOptions &options)
{
    return served([&] { return std::make_unique<TlsClient>(port, options); });
}

TlsServer::TlsServer(const std::string &clientCa)
{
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

}  // namespace support
