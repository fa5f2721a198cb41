#pragma once
// What a screen reader is told of the program, as the suites hear it.

#include <QAccessible>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

namespace support {

// While it lives, every accessibility event that the logs, the socket list
// and the window send is recorded, as a screen reader would get it (the
// offscreen platform has none, and QAccessible passes events on only to
// one). One at a time; window's thread.
class Heard {
public:
    struct Event {
        QAccessible::Event type;
        // An entry of a list has no object of its own: it is named by its
        // list and its place there.
        QObject *object;
        int child;
        int caret = -1;  // of a caret move or a text selection
        int start = -1;  // of a text selection
        int end = -1;
        QString name;  // of the object as it showed (an announcement's text)
    };

    Heard();
    ~Heard();
    Q_DISABLE_COPY_MOVE(Heard)

    // What was heard since the recorder was made (or cleared).
    static std::vector<Event> &events();
    // How many events of `type` came (from `object`, and about its `child`).
    static size_t count(QAccessible::Event type);
    static size_t count(QAccessible::Event type, const QObject *object);
    static size_t count(QAccessible::Event type, const QObject *object, int child);
    // The lines that `announcer` spoke, each time it showed, in order.
    static QStringList spokenBy(const QObject *announcer);
    // The last event of `type`, if any came.
    static std::optional<Event> last(QAccessible::Event type);
};

}  // namespace support
