#pragma once
// The lines sent from the send box, as they were typed, remembered from run
// to run: the last thousand, a line sent again straight after itself kept
// once. The settings keep the newest of them up to a mebibyte of text: a
// thousand lines of 10 KB would make every start read, and every save
// write, 10 MB. NOT thread safe: the window's thread.

#include <QStringList>

class SentHistory final {
public:
    static constexpr int most = 1000;
    static constexpr qsizetype remembered = qsizetype(1) << 20;  // characters

    // With what the last run remembered.
    SentHistory();

    // Keeps `line` as the newest; true when the history changed.
    bool add(const QString &line);
    // Oldest first.
    const QStringList &lines() const { return lines_; }

    // Remembers the history for the next run.
    void save() const;

private:
    QStringList lines_;
};
