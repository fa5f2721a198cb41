#include "commandline.h"
#include "headlessstartup.h"
#include "processsignals.h"
#include "startoptions.h"
#include "startup.h"
#include "translations.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    // Before the first thread, which takes the dispositions over.
    SetProcessSignals();
    NameApplication();
    // The operator's language for --help and a wrong option's message too.
    LoadTranslations(QLocale::system());
    // Read before the application is made: a wrong option is told without
    // a window, and without a display to open one on.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine line = ReadCommandLine(arguments);
    if (line.exitStatus) {
        std::fputs(line.output.toLocal8Bit().constData(), *line.exitStatus == 0 ? stdout : stderr);
        return *line.exitStatus;
    }
    if (line.options.headless)
        return RunHeadless(argc, argv, line.options);
    return RunApplication(argc, argv, [&line](TForm1 &form) { StartAsAsked(form, line.options); });
}
