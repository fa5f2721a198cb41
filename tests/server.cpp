#include "server.h"

#include "Unit2.h"
#include "net.h"
#include "nettesting.h"
#include "support/loopback.h"
#include "support/waitfor.h"

#include <QTest>

#include <sys/socket.h>

namespace support {

Server::Server()
{
    net::Start();
    port = localPort(addListener());
    listenSocket = listenSockets.front();
}

Server::~Server()
{
    for (int l : listenSockets)
        ::shutdown(l, SHUT_RDWR);
    QVERIFY(waitFor([&] {
        return net::ConnectionCount() == 0 && count("accept error") == int(listenSockets.size()) && combo.count() == 0;
    }));
    QCOMPARE(count(defect), 0);
}

int Server::addListener()
{
    listenSockets.push_back(MakeListenSocket(0));
    WorkerThread::Start<TWaitClientThread>(listenSockets.back());
    return listenSockets.back();
}

int Server::count(const QString &line)
{
    return support::count(status, line);
}

}  // namespace support
