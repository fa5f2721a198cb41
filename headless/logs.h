#pragma once
// The two logs of a run without a window: the received-text log as lines on
// standard output, the status log as lines on standard error. Each line is
// written whole; a round's lines go out together at the round's end.
// Window's thread, as the display binds them.

#include "connectionlist.h"
#include "display.h"
#include "jsonlines.h"
#include "sentline.h"

#include <QRegularExpression>

#include <climits>
#include <cstdint>
#include <optional>

namespace headless {

class Ending;
class Output;

// How received lines are written.
struct Shown {
    bool json = false;          // JSON Lines (jsonlines.h), else as the log shows them
    // The log's view option: "HH:MM:SS.mmm " first, or the time since the
    // line before or since the last send, as wide.
    text::TimesShown times = text::TimesShown::off;
    bool lineEndMarks = false;  // the log's view option: how each line ended, shown
    // A line whose text matches it whole ends the run, once written.
    std::optional<QRegularExpression> expect;
};

class ReceivedOut final : public display::LogTarget {
public:
    ReceivedOut(Output &out, Connections &connections, Ending &ending, Shown shown);
    void appendLine(std::string_view text, qint64 arrivalMs) override;
    size_t appendLines(std::span<const ReceivedLine> lines) override;

private:
    struct Finish {
        ReceivedOut *self;
        void operator()() const { self->roundEnd(); }
    };
    void add(std::string_view line, qint64 arrivalMs, std::int32_t sinceSentMs, LineEnd end = LineEnd::none);
    std::string_view textOf(std::string_view line, int &socket, bool &sent);
    void roundEnd();

    Output &out_;
    Connections &connections_;
    Ending &ending_;
    const Shown shown_;
    json::Stamp stamp_;
    // The last tag read, "%4d : ", and its socket: a batch's lines are one
    // connection's, whose tag is then read once.
    std::string tag_;
    int tagSocket_ = -1;
    bool met_ = false;
    qint64 lastMs_ = 0;  // the line before's arrival, 0 before the first
    Finish finish_{this};
};

class StatusOut final : public display::LogTarget {
public:
    StatusOut(Output &err, Ending &ending);
    void appendLine(std::string_view text, qint64 arrivalMs) override;
    size_t appendLines(std::span<const ReceivedLine> lines) override;

private:
    struct Finish {
        StatusOut *self;
        void operator()() const { self->roundEnd(); }
    };
    void add(std::string_view line);
    void roundEnd();

    Output &err_;
    Ending &ending_;
    Finish finish_{this};
};

}  // namespace headless
