#pragma once
// What a screen reader says of its own accord: a line spoken without the
// focus moving. Qt 6.4 has no announcement event on Linux, so an unseen
// notification that shows itself anew with each text stands in for one.

#include <QStringList>
#include <QTimer>
#include <QWidget>

class Announcer final : public QWidget {
    Q_OBJECT

public:
    // Sits in a corner of `window`, one pixel, drawing nothing.
    explicit Announcer(QWidget *window);

    // Queues a line to be spoken. At most one announcement goes out in
    // every `spacingMs`: lines that come meanwhile are spoken together, the
    // first few in full and the rest counted, so a flood cannot flood speech.
    void say(const QString &line);

    // The text last spoken.
    QString spoken() const { return accessibleName(); }

    static constexpr int spacingMs = 500;
    static constexpr int linesInFull = 3;

private:
    void speakPending();

    QStringList pending_;  // the first lines to speak, in full
    int more_ = 0;         // and how many came after them
    QTimer spacing_;
};
