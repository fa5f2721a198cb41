#pragma once
// What the display's names are bound to: the two logs and the socket list,
// as whatever shows them implements them (display.h binds them).

#include "receivedline.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <span>
#include <string_view>

namespace display {

// The two logs, by name.
enum class Log { status, received };

// What shows a log. Called on the window's thread only.
class LogTarget {
public:
    virtual void appendLine(std::string_view text, qint64 arrivalMs) = 0;
    // Returns how many of the lines it had no memory for (the rest are in).
    virtual size_t appendLines(std::span<const ReceivedLine> lines) = 0;

protected:
    ~LogTarget() = default;
};

// What shows the socket list: entries as shown, positions from 0, -1 for
// none. Called on the window's thread only, with positions it holds.
class EntryList {
public:
    virtual int count() const = 0;
    virtual void append(const QString &shown) = 0;
    virtual int find(const QString &shown) const = 0;  // first equal entry, or -1
    virtual QString text(int position) const = 0;
    // Clears the selection first when it is on that entry.
    virtual void remove(int position) = 0;
    virtual int selected() const = 0;
    virtual void select(int position) = 0;  // -1 clears it

protected:
    ~EntryList() = default;
};

}  // namespace display
