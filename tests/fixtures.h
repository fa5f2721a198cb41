#pragma once
// What the suites share about the program itself: the logs' lines as they
// hold them, and real controls bound to the display targets.

#include "logview.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/waitfor.h"

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace support {

// Waits (serving the display) until the two are equal, then compares them.
#define WAIT_COMPARE(actual, expected, ms)                                \
    do {                                                                  \
        support::waitFor([&] { return (actual) == (expected); }, ms);    \
        QCOMPARE(actual, expected);                                       \
    } while (false)

// The shown child of `parent` of `Type` named `name`, once there is one, the
// display served meanwhile; null if none comes within `ms`.
template <class Type>
Type *shownChild(const QObject &parent, const char *name, int ms = 5000)
{
    Type *found = nullptr;
    waitFor([&] {
        for (Type *each : parent.findChildren<Type *>(QLatin1String(name)))
            if (each->isVisible())
                found = each;
        return found != nullptr;
    }, ms);
    return found;
}

// A log's lines as shown (what the operator typed, as typed), read
// through the view's own API.
QStringList lines(const LogView *log);

// Tells a real log to run out of memory: while it fails, every line that
// goes into it throws std::bad_alloc once it is stored, as it would from a
// log that has outgrown the memory.
void setFailing(LogView &log, bool failing);

// Real controls for the display targets, bound for the length of a test.
struct Targets {
    Targets();
    ~Targets();
    LogView status;
    LogView recv;
    QComboBox combo;
    QComboBox &list() { return combo; }
};

// A client connected to a test's server and listed in its socket list;
// `number` is its socket number on the server (-1 if it was not listed
// within 20 s).
struct ListedClient {
    // Connected by `connect`, which returns the client's descriptor, to the
    // server whose socket list is `list`.
    ListedClient(const QComboBox &list, const std::function<Fd()> &connect);
    // Connected to `port` of the server of `fixture` (whose socket list is
    // its list()), with a receive buffer of that size if one is given.
    template <class Fixture>
    ListedClient(Fixture &fixture, int port, int receiveBuffer = 0)
        : ListedClient(fixture.list(), [=] { return connectClient(port, nullptr, AF_INET, receiveBuffer); })
    {
    }
    // Connected to the fixture's first listener, on its `port`.
    template <class Fixture>
    explicit ListedClient(Fixture &fixture) : ListedClient(fixture, fixture.port)
    {
    }
    Fd fd;
    int number = -1;
};

// The status log's line for a defect of the program.
extern const QString defect;

// How many of the log's lines are `line`.
int count(LogView &log, const QString &line);

QString closedLine(int socket);

// The socket number the server gave the client whose local port is `clientPort`:
// the first "comm socket no=" after its "established" line (a connection
// thread's line may come in between); -1 when there is none yet.
int socketOf(LogView &status, int clientPort);

// socketOf once the client's accept lines have come, within `ms` (serving
// the display meanwhile): its connection thread writes them once it has its
// peer's name, a while after the client's entry is listed. -1 if they have
// not come.
int acceptedSocket(LogView &status, int clientPort, int ms = 20000);

// Makes every listener that `status` names as made fail, then waits until
// every connection has ended, each listener has said "accept error" (while
// `logging`: a window closed by the test writes no more lines) and has ended
// its use of the socket layer, which it does after its last line: none of
// them can write into the next test's log. `usesBefore`: net::OpenUses()
// before the first listener was made.
bool EndListeners(LogView &status, int usesBefore, bool logging = true);

// The texts the received-text log shows, without their "%4d : " tags, sorted.
QStringList sortedTexts(const LogView &recv);

// Queues lines for `socket` until its queue refuses one even of CR LF
// alone, without a status line.
void fillQueue(int socket);

// A client that the server numbers `number`, which must be free (or be
// soon: the sender may hold a closed connection's descriptor a moment
// longer). A listener's accept takes its number when it begins to wait, so
// the client comes through a listening socket of its own, made while every
// free number up to `number` is held but the highest below it (the client's
// own socket takes the lowest); then `number` alone is let go and `serve`
// starts the socket's listener (the caller's fixture ends it), whose accept
// takes `number`. Returned once the connection is the server's and the
// listener is back in accept with a number of its own. Meanwhile this
// thread opens nothing.
Fd numberedClient(int number, const std::function<void(int listenSocket)> &serve);

}  // namespace support
