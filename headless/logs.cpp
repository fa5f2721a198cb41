#include "logs.h"

#include "ending.h"
#include "output.h"

#include "clocktime.h"
#include "lineendmark.h"
#include "localtext.h"
#include "windowthread.h"

#include <QString>

#include <new>

namespace headless {
namespace {

// Beyond this much in one round, what a round has gathered goes out at
// once: a hundred connections' batches need not wait for each other.
constexpr size_t flushAtBytes = size_t(1) << 20;

template <class Add>
size_t addAll(std::span<const ReceivedLine> lines, Add add)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        try {
            add(lines[i]);
        } catch (const std::bad_alloc &) {
            return lines.size() - i;
        }
    }
    return 0;
}

// As the log shows a line when asked to show line ends: its trailing blanks
// made visible, then the mark of its end, in the locale's characters.
void appendWithEnd(std::string &out, std::string_view line, LineEnd end)
{
    size_t text = line.size();
    while (text > 0 && (line[text - 1] == ' ' || line[text - 1] == '\t'))
        --text;
    out.append(line.substr(0, text));
    QString shown = QString::fromLatin1(line.substr(text));
    text::ShowTrailingBlanks(shown);
    shown += text::LineEndMark(end);
    out.append(text::LocalText(shown));
}

}  // namespace

ReceivedOut::ReceivedOut(Output &out, Connections &connections, Ending &ending, Shown shown)
    : out_(out), connections_(connections), ending_(ending), shown_(std::move(shown))
{
}

void ReceivedOut::appendLine(std::string_view text, qint64 arrivalMs)
{
    add(text, arrivalMs, INT32_MIN);
    display::AtRoundEnd(finish_);
}

size_t ReceivedOut::appendLines(std::span<const ReceivedLine> lines)
{
    const size_t leftOut = addAll(lines, [&](const ReceivedLine &line) { add(line.text, line.arrivalMs, line.sinceSentMs, line.end); });
    display::AtRoundEnd(finish_);
    return leftOut;
}

// What follows the line's tag "%4d : " (all of it when it has none); the
// tag's socket number in `socket`. A sent line's text follows its own tag,
// "%4d > [ORIGIN] ".
std::string_view ReceivedOut::textOf(std::string_view line, int &socket, bool &sent)
{
    sent = false;
    if (!tag_.empty() && line.starts_with(tag_)) {
        socket = tagSocket_;
        return line.substr(tag_.size());
    }
    if (text::IsSentLine(line)) {
        sent = true;
        socket = text::SocketOfLine(line);
        return line.substr(line.find("] ") + 2);
    }
    socket = text::SocketOfLine(line);
    if (socket == -1)
        return line;
    const size_t end = line.find(" : ") + 3;
    tag_.assign(line.substr(0, end));
    tagSocket_ = socket;
    return line.substr(end);
}

void ReceivedOut::add(std::string_view line, qint64 arrivalMs, std::int32_t sinceSentMs, LineEnd end)
{
    int socket;
    bool sent;
    const std::string_view text = textOf(line, socket, sent);
    std::string &pending = out_.pending();
    if (shown_.json) {
        json::appendReceived(pending, stamp_, arrivalMs, socket, connections_.peer(socket), text, sent);
    } else {
        if (shown_.times != text::TimesShown::off)
            pending.append(text::LocalText(text::TimeText(shown_.times, arrivalMs, lastMs_, sinceSentMs))).append(1, ' ');
        if (shown_.lineEndMarks)
            appendWithEnd(pending, line, end);
        else
            pending.append(line);
        pending.append(1, '\n');
    }
    lastMs_ = arrivalMs;
    // What went to a client is no line that came.
    if (shown_.expect && !met_ && !sent)
        met_ = shown_.expect->match(text::Decoded(text)).hasMatch();
    if (pending.size() >= flushAtBytes)
        ending_.flushedOut(out_.flush(ending_.patience()), out_.error());
}

void ReceivedOut::roundEnd()
{
    ending_.flushedOut(out_.flush(ending_.patience()), out_.error());
    // Written once the run has drained what is on its way.
    if (met_)
        ending_.end(0);
}

StatusOut::StatusOut(Output &err, Ending &ending)
    : err_(err), ending_(ending)
{
}

void StatusOut::appendLine(std::string_view text, qint64)
{
    add(text);
    display::AtRoundEnd(finish_);
}

size_t StatusOut::appendLines(std::span<const ReceivedLine> lines)
{
    const size_t leftOut = addAll(lines, [this](const ReceivedLine &line) { add(line.text); });
    display::AtRoundEnd(finish_);
    return leftOut;
}

void StatusOut::add(std::string_view line)
{
    err_.pending().append(line).append(1, '\n');
}

void StatusOut::roundEnd()
{
    ending_.flushedErr(err_.flush(ending_.patience()));
}

}  // namespace headless
