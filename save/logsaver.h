#pragma once
// "Save received lines..." and "Save status log...": which lines (all of
// the log, what shows of it when narrowed, or the selected lines) and
// whether with each line's arrival time, asked in a small dialog, then
// where, in the standard save dialog; then a SaveJob writes them. Nothing here blocks the
// window: the dialogs are opened, not run. Window's thread.

#include <QObject>
#include <QPointer>

class LogView;
class QWidget;

class LogSaver final : public QObject {
    Q_OBJECT

public:
    explicit LogSaver(QWidget *window);

    // `log` whole, or as `shown` (another view, narrowed), or its selection.
    void save(LogView *log, LogView *shown, const QString &title);

private:
    // Which lines: a view and the range of its lines.
    struct Lines {
        QPointer<LogView> view;
        qsizetype first = 0, end = 0;
    };
    void askWhere(const Lines &lines, bool withTimes, const QString &title);

    QWidget *window_;
};
