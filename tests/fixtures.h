#pragma once
// What the suites share about the program itself: the logs' lines as they
// hold them, and real controls bound to the display targets.

#include "logview.h"
#include "support/waitfor.h"

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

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

// The settings of this suite's process alone, in a folder of its own that
// goes with it: suites that run at once never read each other's choices,
// nor the operator's. Made in main, before any setting is read.
class OwnSettings {
public:
    OwnSettings();

private:
    QTemporaryDir dir_;
};

}  // namespace support
