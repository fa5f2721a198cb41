/*
 * Starts listener threads for a test and winds them down, and can hold name lookups back. Each
 * socket given to serve() joins one list, which the destructor uses both to shut the sockets down
 * and to know how many accept errors to await. Waiting runs the event loop, so the status log can
 * fill meanwhile.
 */
#include "server.h"

#include "Unit2.h"
#include "net.h"
#include "nettesting.h"
#include "support/loopback.h"
#include "support/waitfor.h"

#include <QRegularExpression>
#include <QTest>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace support {

Server::Server()
{
    net::Start();
    port = localPort(addListener());
    // Valid only after addListener(), which puts the first entry in the list.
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
    const int made = MakeListenSocket(0);
    serve(made);
    return made;
}

void Server::serve(int socket)
{
    listenSockets.push_back(socket);
    WorkerThread::Start<TWaitClientThread>(socket);
}

int Server::count(const QString &line)
{
    return support::count(status, line);
}

int Server::fullBufferLines(int socket, int refused)
{
    const QString full = QString("send buffer of socket %1 is full").arg(socket);
    static const QRegularExpression more(" \\((\\d+) more in the last second\\)$");
    int said = 0;
    const bool counted = waitFor([&] {
        said = 0;
        int sum = 0;
        for (const QString &line : lines(&status)) {
            if (!line.startsWith(full))
                continue;
            ++said;
            // A line without the suffix captures nothing, which converts to 0 and counts as 1. A
            // plain line and one with "(3 more in the last second)" give 1 + 4 = 5 refused, from 2
            // lines said.
            sum += 1 + more.match(line).captured(1).toInt();
        }
        return sum == refused;
    }, 5000);
    return counted ? said : -1;
}

Fd numberedClient(Server &server, int number)
{
    return numberedClient(number, [&](int socket) { server.serve(socket); });
}

struct HeldNames::Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

HeldNames::HeldNames() : gate_(std::make_shared<Gate>())
{
    // The lambda holds its own reference to the gate, so a lookup still waiting outlives this
    // object safely.
    net::SetNameLookupForTesting([gate = gate_](const std::string &) {
        std::unique_lock lock(gate->mutex);
        // The predicate lets a lookup that begins after release() through at once.
        gate->opened.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
        return std::string();
    });
}

HeldNames::~HeldNames()
{
    release();
    net::SetNameLookupForTesting({});
}

void HeldNames::release()
{
    {
        std::lock_guard lock(gate_->mutex);
        gate_->open = true;
    }
    gate_->opened.notify_all();
}

}  // namespace support
