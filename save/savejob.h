#pragma once
// One save of a log's lines to a file, under way: the lines copied on the
// window's thread in time slices (the view is read there alone) and written
// by a FileWriter's thread; a small progress dialog that does not block the
// window, with Cancel. Each line is written as its bytes came, ended by
// LF; a line the operator typed (the status log) as it shows. A failure is
// said in a message box; a failure or a cancel leaves no file. Window's
// thread.

#include "filewriter.h"
#include "timeslices.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <memory>
#include <string>

class LogView;

class QWidget;

class SaveJob final : public QObject {
    Q_OBJECT

public:
    // Saves lines first..end-1 of `view` (as they are now) to `path`, each
    // after its arrival time ("HH:MM:SS.mmm ") `withTimes`.
    SaveJob(LogView *view, qsizetype first, qsizetype end, bool withTimes, const QString &path, QWidget *window);
    ~SaveJob() override;

signals:
    // Once: the file is in place (ok), or not.
    void finished(bool ok);

public:
    // The progress shown at most this often: each value is an event that a
    // screen reader queues to speak.
    static constexpr int progressEveryMs = 250;

private:
    TimeSlices::Step step();
    void fail(const QString &why);
    void end(bool ok, const QString &error);
    std::string lineBytes(qsizetype i) const;

    QPointer<LogView> view_;
    qsizetype next_, end_, first_;
    bool withTimes_;
    QString path_;
    QWidget *window_;
    QPointer<QProgressDialog> progress_;  // the window's child, deleted by us
    QElapsedTimer progressShown_;  // since the progress was last shown
    bool cancelled_ = false;
    std::string chunk_;
    bool over_ = false;
    TimeSlices slices_;
    QTimer watch_;  // looks for the writer's end
    std::unique_ptr<FileWriter> writer_;  // last: its thread ends first
};
