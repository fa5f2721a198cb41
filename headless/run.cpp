/*
 * Runs the server without a window, from the first signal handler to the exit status. Signals, the
 * time limit and a failed listen all report to one Ending; the event loop turns in between, and
 * the closing steps then ask that Ending what still goes out and what to return. The order matters
 * at both ends: outputs and connections exist before the display is bound to them, and the display
 * begins closing before the last drain.
 */
#include "headless.h"

#include "commands.h"
#include "connectionlist.h"
#include "ending.h"
#include "logs.h"
#include "output.h"
#include "stopsignals.h"

#include "display.h"
#include "sentlines.h"
#include "format.h"
#include "net.h"
#include "Unit2.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <optional>

namespace headless {
namespace {

// As the start button does, but that there is nobody to try again: false
// when no listener could be made.
bool listen(int port, std::shared_ptr<const tls::Context> tls, Ending &ending)
{
    const int s = tls ? net::MakeListenSocket(port, std::move(tls)) : MakeListenSocket(port);
    if (s == -1) {
        display::AppendLine(StatusMemo, "Cannot construct server");
        ending.end(2, text::Format("cannot listen on port %d", port));
        return false;
    }
    try {
        WorkerThread::Start<TWaitClientThread>(s);
    } catch (const std::exception &e) {
        // No thread was started to take the socket over, so it is closed here.
        net::CloseListenSocket(s);
        ending.end(2, text::Format("cannot listen on port %d: %s", port, e.what()));
        return false;
    }
    return true;
}

Shown shownAsSet(const Settings &settings)
{
    // An explicit choice of times wins; the arrival setting decides only when there is none.
    const text::TimesShown arrival = settings.arrivalTimes ? text::TimesShown::arrival : text::TimesShown::off;
    Shown shown{settings.json, settings.times.value_or(arrival), settings.lineEndMarks, std::nullopt};
    if (settings.expect) {
        // Anchored, the pattern must match the whole text: `OK` matches "OK" but not "OK 1".
        shown.expect.emplace(QRegularExpression::anchoredPattern(*settings.expect));
        shown.expect->optimize();
    }
    return shown;
}

}  // namespace

int Run(const Settings &settings, const std::function<void()> &started)
{
    // Comes first, so that a signal during the setup waits in the descriptor until the loop runs.
    const int stopFd = StopOnSignals();
    Output out(STDOUT_FILENO);
    Output err(STDERR_FILENO);
    Ending ending(settings.expect.has_value(), settings.within, stopFd);
    Connections connections;
    ReceivedOut received(out, connections, ending, shownAsSet(settings));
    StatusOut status(err, ending);
    display::ShowSentLines(settings.sentLines);
    // The display gets pointers to locals of this function, which must outlive their use there.
    display::Bind(&status, &received, &connections);

    Commands commands(STDIN_FILENO, connections, out, err, ending, settings.json, settings.commands);
    std::optional<QSocketNotifier> stopWatch;
    if (stopFd != -1) {
        stopWatch.emplace(stopFd, QSocketNotifier::Read);
        QObject::connect(&*stopWatch, &QSocketNotifier::activated, [&] {
            // Nobody reads the byte, so the descriptor stays readable and the notifier would fire
            // again on every turn of the loop.
            stopWatch->setEnabled(false);
            ending.stopped();
        });
    }
    QTimer timeUp;
    timeUp.setSingleShot(true);
    // Qt's default coarse timer may be off by five percent, half a second in ten.
    timeUp.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeUp, &QTimer::timeout, [&] { ending.timeUp(); });
    if (settings.within)
        timeUp.start(*settings.within);

    if (started)
        started();
    // A quit before exec() has no effect, so a run that has already ended must not enter the loop.
    if (!ending.ended() && listen(settings.port, settings.tls, ending))
        QCoreApplication::exec();

    // From here on the workers' lines go nowhere; those already taken go
    // out, the run's deadline and a second more allowing.
    display::BeginClosing();
    Patience last = ending.patience();
    // Counted from now if the deadline has passed: three seconds late still leaves one second,
    // while two seconds early leaves three.
    if (last.until)
        last.until = std::max(*last.until, std::chrono::steady_clock::now()) + std::chrono::seconds(1);
    if (ending.drains())
        out.drain(last);
    // Appended to what is pending, so the message follows the status lines already there.
    if (!ending.message().empty())
        err.pending() += QCoreApplication::applicationName().toStdString() + ": " + ending.message() + "\n";
    if (ending.drains() || !ending.message().empty())
        err.drain(last);
    return ending.status();
}

}  // namespace headless
