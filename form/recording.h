#pragma once
// The window's side of recording received lines: starting and stopping a
// recorder, and what the status log says of it.

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace record {
class Recorder;
}

class Recording final : public QObject {
    Q_OBJECT

public:
    explicit Recording(QObject *parent = nullptr);
    // Stops the recording without a word: the logs may have gone already.
    ~Recording() override;

    // Records every line received from now on to `path`, in place of any
    // recording running: "recording to <file>". When the file cannot be
    // opened: "recording not started: <file>: <reason>", and false.
    // Window's thread, as are the others.
    bool start(const QString &path);
    // "recording stopped", if one was running.
    void stop();
    bool active() const { return recorder_ != nullptr; }

signals:
    void activeChanged(bool active);

private:
    struct Said {
        int generation;
        std::string text;
        bool stopped;
    };
    // Writes what the current recorder said into the status log, and ends
    // it if it stopped; whether it had stopped.
    bool tellSaid();

    // What recorders said on their writers' threads, until the window's
    // thread fetches it: a writer hands nothing to the window's thread
    // itself (the window-thread rule, display.h).
    std::mutex saidMutex_;
    std::vector<Said> said_;  // guarded by saidMutex_
    QTimer fetch_;            // runs while recording
    // Counts the recorders started, so that what a stopped one said cannot
    // stop the one after it.
    int generation_ = 0;
    // Last, so that it goes first: its writer has ended before the rest goes.
    std::unique_ptr<record::Recorder> recorder_;
};
