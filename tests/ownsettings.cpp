// Linked into every suite: its settings (QSettings) go to a folder of the
// run's own, made afresh and removed at the end, so that no run reads what
// the operator or an earlier run chose, and no run changes them. The
// programs a suite starts inherit the folder, and a child run of the suite
// itself keeps its parent's.

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr char marker[] = "LINESERVER_TEST_SETTINGS";

struct OwnSettings {
    OwnSettings()
    {
        if (qEnvironmentVariableIsSet(marker))
            return;  // a child of a suite: its parent's folder
        folder = std::make_unique<QTemporaryDir>();
        if (!folder->isValid())
            qFatal("no folder for the suite's settings: %s", qPrintable(folder->errorString()));
        const QByteArray path = folder->path().toLocal8Bit();
        qputenv("XDG_CONFIG_HOME", path);
        qputenv(marker, path);
    }
    std::unique_ptr<QTemporaryDir> folder;
};

const OwnSettings ownSettings;

}  // namespace
