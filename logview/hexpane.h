#pragma once
// The hex pane: the bytes of the line under a log's caret, or of its
// selection, as `hexdump -C` rows (text::HexRows), under a line that says
// whose bytes they are. Without a selection, a received line's bytes are
// those its client sent, after its tag, offsets counted from the first.
// It follows one log at a time and costs nothing while it follows none;
// while it does, it looks again each time the log's caret or selection
// moves (with the end of the log as lines come: at most once a frame).
// Window's thread.

#include <QByteArray>
#include <QPointer>
#include <QWidget>

class LogView;
class QLabel;
class QPlainTextEdit;

class HexPane final : public QWidget {
    Q_OBJECT

public:
    explicit HexPane(QWidget *parent);

    // The log to follow; null: none, and the pane shows nothing.
    void follow(LogView *log);
    LogView *followed() const { return log_; }

    // What it shows: the line that says whose bytes, and their rows.
    QString caption() const;
    QString rows() const;

private:
    void refresh();

    QPointer<LogView> log_;
    QMetaObject::Connection moved_;
    QLabel *caption_;
    QPlainTextEdit *rows_;
    QByteArray bytes_;  // whose rows are shown
};
