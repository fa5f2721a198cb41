#pragma once
// The window's side of recording received lines: starting and stopping a
// recorder, and what the status log says of it.

#include <QObject>
#include <QString>

#include <memory>
#include <string>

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
    void heard(int generation, const std::string &text, bool stopped);

    std::unique_ptr<record::Recorder> recorder_;
    // Counts the recorders started, so that what a stopped one still has
    // to say cannot stop the one after it.
    int generation_ = 0;
};
