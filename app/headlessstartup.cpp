#include "headlessstartup.h"

#include "arrivaltimes.h"
#include "lineendsmenu.h"
#include "viewtimes.h"
#include "commandline.h"
#include "commandsfile.h"
#include "headless.h"
#include "net.h"
#include "recording.h"
#include "startoptions.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>

namespace {

// What a handler throws is said and the run goes on, as the window shows it
// and goes on: Qt itself lets no exception cross its loop.
class Application final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(applicationName()), e.what());
        } catch (...) {
            std::fprintf(stderr, "%s: unknown error\n", qPrintable(applicationName()));
        }
        return false;
    }
};

// A standard descriptor that a parent left closed would be taken by the
// first descriptor the run makes, and read or written as if it were one.
void openStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) == -1)
            ::open("/dev/null", O_RDWR);  // takes the lowest free number: this one
}

}  // namespace

int RunHeadless(int &argc, char **argv, const Options &options)
{
    openStandardDescriptors();
    // Thousands of clients each hold a descriptor.
    net::RaiseOpenFilesLimit();
    Application application(argc, argv);
    try {
        net::Start();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: cannot start: %s\n", qPrintable(Application::applicationName()), e.what());
        return 2;
    }
    headless::Settings settings;
    settings.port = options.port.value_or(0);
    settings.json = options.json;
    // The received log's view option as the window last had it.
    settings.arrivalTimes = ArrivalTimesChosen();
    settings.times = options.times;
    settings.lineEndMarks = LineEndMarksChosen();
    // In JSON Lines only when asked for: a script reads what it asked for.
    settings.sentLines = options.showSent || (!options.json && SentLinesChosen());
    settings.expect = options.expect;
    if (options.tls.on)
        settings.tls = options.tls.context;
    // Read again, as the window's Load reads it: the command line only
    // checked it.
    if (commands::Parsed parsed; !options.commands.isEmpty()) {
        if (!commands::ReadCommandsFile(options.commands, parsed)) {
            std::fprintf(stderr, "%s: --commands: cannot read %s\n", qPrintable(Application::applicationName()),
                         qPrintable(options.commands));
            return 2;
        }
        settings.commands = std::move(parsed.commands);
    }
    if (options.withinMs)
        settings.within = std::chrono::milliseconds(*options.withinMs);
    // Made before the run and gone after it: the recording is flushed and
    // closed at the end, however the run ended.
    Recording recording;
    return headless::Run(settings, [&] { StartHeadlessAsAsked(recording, options); });
}
