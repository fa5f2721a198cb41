#include "startup.h"

#include "display.h"
#include "exceptions.h"
#include "net.h"
#include "remembered.h"
#include "reservations.h"
#include "translations.h"
#include "Unit1.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

namespace {

// Shows what a handler throws and goes on running, as the message loop of
// the original platform did: Qt itself lets no exception cross its loop.
class Application final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        bool handled = false;
        ShowingExceptions([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

// The window's fonts are named as on the platform the program comes from;
// the IPA fonts have the same metrics and carry the Japanese captions.
void mapWindowsFonts()
{
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
}

// The icon of the desktop entry, on the window and in the task switcher too.
// PNG, which Qt reads by itself: the SVG would need the qt6-svg plugin.
void setIcon()
{
    const QString id = QStringLiteral(LINESERVER_ID);
    QIcon icon;
    for (const char *size : {"48", "256"})
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(id, QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    // Lets a Wayland desktop find the entry, and so the icon, for the window.
    QGuiApplication::setDesktopFileName(id);
}

QtMessageHandler qtHandler = nullptr;

// While the application is made, Qt ends the program with abort() when it
// can open no window (no display, a -platform that names no plugin that
// works). Told after what Qt said, as a wrong option is: status 2.
void noWindowToOpen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qtHandler)
        qtHandler(type, context, message);
    if (type != QtFatalMsg)
        return;
    const QString said = app::translate("Startup", "cannot open the window (no display, or a -platform that does not work)");
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                 said.toLocal8Bit().constData());
    std::fflush(stdout);
    // Not exit(): the application is half made, its destructors must not run.
    std::_Exit(2);
}

}  // namespace

void NameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("lineserver"));
    QCoreApplication::setApplicationName(QStringLiteral("lineserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LINESERVER_VERSION));
}

int RunApplication(int &argc, char **argv, const std::function<void(TForm1 &)> &started)
{
    BoundArenas();
    // Thousands of clients each hold a descriptor.
    net::RaiseOpenFilesLimit();
    qtHandler = qInstallMessageHandler(noWindowToOpen);
    Application application(argc, argv);
    qInstallMessageHandler(qtHandler);
    InstallTranslations();
    BoundPoolStacks();
    ShowingExceptions([&] {
        net::Start();
        mapWindowsFonts();
        setIcon();
        TForm1 form;
        Form1 = &form;
        RestoreRemembered(form);
        form.show();
        if (started)
            started(form);
        Application::exec();
        KeepWindowPlace(form);
        display::BeginClosing();
    });
    return 0;
}
