/*
 * Gives the tests bound logs and a socket list, clients tied to a known socket number, and readers
 * of the status log. Several helpers poll with waitFor until the list, the log or the net layer
 * shows what they expect.
 */
#include "fixtures.h"

#include "bindtargets.h"
#include "display.h"
#include "logviewtesting.h"
#include "net.h"
#include "nettesting.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/traffic.h"

#include <QRegularExpression>
#include <QSettings>

#include <fcntl.h>
#include <sys/socket.h>

#include <cstring>
#include <new>

namespace support {

QStringList lines(const LogView *log)
{
    QStringList out;
    for (qsizetype i = 0; i < log->lineCount(); ++i)
        out << log->lineText(i);
    return out;
}

void setFailing(LogView &log, bool failing)
{
    if (failing)
        logview::testing::afterEachAppend(log, [] { throw std::bad_alloc(); });
    else
        logview::testing::afterEachAppend(log, {});
}

Targets::Targets()
{
    combo.setEditable(true);
    targetwidgets::BindTargets(&status, &recv, &combo);
}

Targets::~Targets()
{
    // Runs before the members are destroyed, as the bound controls must live until closing begins.
    display::BeginClosing();
}

ListedClient::ListedClient(const QComboBox &list, const std::function<Fd()> &connect)
{
    const int before = list.count();
    fd = connect();
    // The new entry is taken to be the last one; if none comes in time, the number is left as it
    // was.
    if (waitFor([&] { return list.count() > before; }))
        number = list.itemText(list.count() - 1).toInt();
}

const QString defect = QStringLiteral("プログラムにバグがあります。チェックしてください。");

int count(LogView &log, const QString &line)
{
    return int(lines(&log).count(line));
}

QString closedLine(int socket)
{
    return QString("connection of socket %1 is closed").arg(socket);
}

// Finds the first line for this client port, then the first socket line after it: a line ending in
// " port=5000" followed by "comm socket no=7" gives 7. Matching the end with its leading space
// keeps port 500 from matching 5000 or 1500. Gives -1 when no such pair is logged.
int socketOf(LogView &status, int clientPort)
{
    const QStringList all = lines(&status);
    const QString established = QString(" port=%1").arg(clientPort);
    for (qsizetype at = 0; at < all.size(); ++at) {
        if (!all[at].startsWith("connection is established from client=") || !all[at].endsWith(established))
            continue;
        for (qsizetype next = at + 1; next < all.size(); ++next)
            if (all[next].startsWith("comm socket no="))
                return all[next].mid(qsizetype(std::strlen("comm socket no="))).toInt();
    }
    return -1;
}

int acceptedSocket(LogView &status, int clientPort, int ms)
{
    int n = -1;
    waitFor([&] { return (n = socketOf(status, clientPort)) != -1; }, ms);
    return n;
}

bool EndListeners(LogView &status, int usesBefore, bool logging)
{
    static const QRegularExpression made("^listen socket (\\d+) is made\\.$");
    int listeners = 0;
    for (const QString &line : lines(&status)) {
        const auto m = made.match(line);
        if (m.hasMatch()) {
            ::shutdown(m.captured(1).toInt(), SHUT_RDWR);
            ++listeners;
        }
    }
    // With logging on, one "accept error" is expected for each listener shut down, counted over
    // the whole log.
    return waitFor([&] {
        return net::ConnectionCount() == 0 && net::OpenUses() == usesBefore &&
               (!logging || lines(&status).count("accept error") == listeners);
    });
}

QStringList sortedTexts(const LogView &recv)
{
    QStringList texts;
    // Drops what precedes the first " : " only: "a : b : c" gives "b : c".
    for (const QString &l : lines(&recv))
        texts << l.section(" : ", 1);
    texts.sort();
    return texts;
}

void fillQueue(int socket)
{
    const std::string big = numberedLine(0, 9998);
    while (net::QueueLine(socket, 0, big.c_str()) == net::Queued::yes) {
    }
    // Empty lines fill the room left once a large line is refused, until even the smallest is.
    while (net::QueueLine(socket, 0, "") == net::Queued::yes) {
    }
}

// Steers the accepted connection to `number`, relying on POSIX giving out the lowest free
// descriptor. With 5, 6, 8 and 10 free and 10 wanted, all four are held; 5 is freed for the
// client, 8 for the listener, then 10 for the accepted socket, while 6 stays held.
Fd numberedClient(int number, const std::function<void(int listenSocket)> &serve)
{
    waitFor([&] { return ::fcntl(number, F_GETFD) == -1; });
    std::vector<Fd> held = holdFreeNumbersBelow(number + 1);  // in rising order
    // The client's own socket takes the lowest free number and the listening
    // socket the highest below `number`, clear of the numbers asked for next.
    const auto release = [number](Fd &fd) {
        const bool below = fd.get() != -1 && fd.get() < number;
        if (below)
            fd.reset();
        return below;
    };
    release(held.front());
    Fd own(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Starts from the highest; `number` itself and the entry already released are passed over, and
    // the loop ends at the first one freed.
    for (auto fd = held.rbegin(); fd != held.rend() && !release(*fd); ++fd) {
    }
    const int listenSocket = MakeListenSocket(0);
    for (Fd &fd : held)
        if (fd.get() == number)
            fd.reset();
    serve(listenSocket);
    const bool connected = listenSocket != -1 && connectTo(own.get(), localPort(listenSocket));
    waitFor([&] { return net::IsConnection(number); });
    // Kept until the connection exists, or a lower number could have been given to it.
    held.clear();
    waitFor([&] { return waitsInAccept(listenSocket); });
    return connected ? std::move(own) : Fd();
}

}  // namespace support
