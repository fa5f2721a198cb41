/*
 * Runs one recorder at a time and carries what it says to the status log. The recorder's callback
 * only queues messages in said_ under saidMutex_; tellSaid, called by the timer and by stop,
 * empties the queue on the window's thread.
 */
#include "recording.h"

#include "display.h"
#include "record.h"

#include <QFile>

#include <new>

Recording::Recording(QObject *parent) : QObject(parent)
{
    // A write error is said within this long.
    fetch_.setInterval(100);
    connect(&fetch_, &QTimer::timeout, this, &Recording::tellSaid);
}

Recording::~Recording() = default;

bool Recording::start(const QString &path)
{
    const std::string file = QFile::encodeName(path).toStdString();
    // Before generation_ is raised, so that the old recorder's last messages still count as
    // current and are told.
    stop();
    const int generation = ++generation_;
    auto say = [this, generation](const std::string &text, bool stopped) {
        try {
            const std::lock_guard lock(saidMutex_);
            said_.push_back({generation, text, stopped});
        } catch (const std::bad_alloc &) {
            // Not said; the recording itself is none the worse.
        }
    };
    std::string error;
    recorder_ = record::Recorder::Start(file, say, error);
    if (!recorder_) {
        display::AppendLine(StatusMemo, "recording not started: " + error);
        return false;
    }
    display::AppendLine(StatusMemo, "recording to " + file);
    fetch_.start();
    emit activeChanged(true);
    return true;
}

void Recording::stop()
{
    if (!recorder_)
        return;
    // Ended first, so that what it said to the last is told.
    recorder_.reset();
    fetch_.stop();
    // recorder_ is already null here, so tellSaid does not emit activeChanged itself and the
    // signal goes out once.
    if (!tellSaid())
        display::AppendLine(StatusMemo, "recording stopped");
    emit activeChanged(false);
}

bool Recording::tellSaid()
{
    std::vector<Said> taken;
    {
        const std::lock_guard lock(saidMutex_);
        // The swap keeps the lock short: a writer never waits while the log is being written.
        taken.swap(said_);
    }
    bool stopped = false;
    for (const Said &said : taken) {
        // With generation 2 running, a late message of generation 1 is dropped here, and its
        // `stopped` with it.
        if (said.generation != generation_)
            continue;
        display::AppendLine(StatusMemo, said.text);
        stopped = stopped || said.stopped;
    }
    if (stopped && recorder_) {
        recorder_.reset();
        fetch_.stop();
        emit activeChanged(false);
    }
    return stopped;
}
