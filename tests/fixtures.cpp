#include "fixtures.h"

#include "bindtargets.h"
#include "display.h"
#include "logviewtesting.h"
#include "nettesting.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/socket.h>

#include <cstring>
#include <new>

namespace support {

namespace {

// No suite reads or writes the operator's own settings: they are kept in
// Qt's folder for tests (~/.qttest), set before any suite's main runs.
[[maybe_unused]] const bool testSettings = [] {
    QStandardPaths::setTestModeEnabled(true);
    return true;
}();

}  // namespace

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
    display::BeginClosing();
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
    return waitFor([&] {
        return net::ConnectionCount() == 0 && net::OpenUses() == usesBefore &&
               (!logging || lines(&status).count("accept error") == listeners);
    });
}

QStringList sortedTexts(const LogView &recv)
{
    QStringList texts;
    for (const QString &l : lines(&recv))
        texts << l.section(" : ", 1);
    texts.sort();
    return texts;
}

}  // namespace support
