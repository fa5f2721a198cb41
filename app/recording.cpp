#include "recording.h"

#include "display.h"
#include "record.h"

#include <QFile>

Recording::Recording(QObject *parent) : QObject(parent) {}

// Defined here because unique_ptr needs the complete Recorder to delete it.
Recording::~Recording() = default;

bool Recording::start(const QString &path)
{
    const std::string file = QFile::encodeName(path).toStdString();
    stop();
    const int generation = ++generation_;
    // The writer's thread may not wait for the window's (which may be
    // waiting for it to end): what it says is posted, and dropped with
    // this object.
    auto say = [this, generation](const std::string &text, bool stopped) {
        QMetaObject::invokeMethod(
            this, [this, generation, text, stopped] { heard(generation, text, stopped); }, Qt::QueuedConnection);
    };
    std::string error;
    recorder_ = record::Recorder::Start(file, say, error);
    if (!recorder_) {
        display::AppendLine(StatusMemo, "recording not started: " + error);
        return false;
    }
    display::AppendLine(StatusMemo, "recording to " + file);
    emit activeChanged(true);
    return true;
}

void Recording::stop()
{
    if (!recorder_)
        return;
    recorder_.reset();
    display::AppendLine(StatusMemo, "recording stopped");
    emit activeChanged(false);
}

void Recording::heard(int generation, const std::string &text, bool stopped)
{
    if (generation != generation_ || !recorder_)
        return;
    display::AppendLine(StatusMemo, text);
    if (stopped) {
        recorder_.reset();
        emit activeChanged(false);
    }
}
