/*
 * Gathers replies in one shared string, queues them for their connection and turns the outcomes
 * into log lines. add() stores replies; send() hands them to the net code, makes the lines and
 * then forgets the replies. Status notes pile up over several sends until clear(), while the sent
 * lines are those of the last send only. Text is held as offsets while its string can still grow,
 * and views are cut once it has stopped.
 */
#include "outbox.h"

#include "clocktime.h"
#include "notices.h"
#include "sendend.h"
#include "sendshown.h"
#include "sentline.h"
#include "sentlines.h"

#include <new>

namespace replies {

void Outbox::add(std::string_view reply, std::string_view origin)
{
    const size_t start = texts_.size();
    try {
        // Reply and origin lie back to back: with texts_ empty, "hi" from "rule 3" is kept as
        // start 0, size 2, originStart 2, originSize 6.
        texts_.append(reply).append(origin);
        replies_.push_back({start, reply.size(), start + reply.size(), origin.size(), place_});
    } catch (...) {
        // Cuts off the half-added text, whichever append or push_back threw; shrinking allocates
        // nothing, so this does not throw in turn.
        texts_.resize(start);
        throw;
    }
}

void Outbox::note(std::initializer_list<std::string_view> parts)
{
    const size_t start = noteTexts_.size();
    try {
        for (std::string_view part : parts)
            noteTexts_.append(part);
        noteSpans_.emplace_back(start, noteTexts_.size() - start);
    } catch (...) {
        noteTexts_.resize(start);
        throw;
    }
}

void Outbox::makeNotes(int socket)
{
    const std::string number = std::to_string(socket);
    // results_[i] and views_[i] belong to replies_[i], so this must run before send() clears
    // replies_ and texts_.
    for (size_t i = 0; i < replies_.size(); ++i) {
        switch (results_[i]) {
        case net::Queued::gone:
            // Skips the "send to" line as well; the cases that break still get it, after any
            // refusal.
            continue;
        case net::Queued::tooLong:
            note({"string is too long"});
            break;
        case net::Queued::full:
            // A client that never reads would otherwise have every line it
            // sends answered with a refusal in the log.
            display::Tell(display::Notice::QueueFull, socket, "");
            break;
        case net::Queued::noMemory:
            display::Tell(display::Notice::QueueNoMemory, socket, "out of memory");
            break;
        case net::Queued::yes:
            break;
        }
        note({"send to ", number, " : |", views_[i], "|"});
    }
}

std::string_view Outbox::originOf(size_t reply) const
{
    return std::string_view(texts_).substr(replies_[reply].originStart, replies_[reply].originSize);
}

// Each line queued, tagged as the log shows a sent line; made only while
// they are shown.
void Outbox::makeSent(int socket, const net::SentAt &at)
{
    const LineEnd end = net::ShownEnd(net::SendEndInForce());
    // Offsets, not views: appending the next line may move sentTexts_ and leave earlier views
    // dangling.
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t i = 0; i < replies_.size(); ++i) {
        if (results_[i] != net::Queued::yes)
            continue;
        const size_t start = sentTexts_.size();
        sentTexts_.append(text::SentTag(socket, originOf(i))).append(views_[i]);
        spans.emplace_back(start, sentTexts_.size() - start);
        // Kept in step with spans, so that sentAfter_[k] goes with sent_[k] although refused
        // replies are left out.
        sentAfter_.push_back(replies_[i].after);
    }
    // Each after the line before on its connection, the first after the
    // line before them all.
    for (size_t k = 0; k < spans.size(); ++k)
        sent_.push_back({std::string_view(sentTexts_).substr(spans[k].first, spans[k].second), at.ms, end,
                         k == 0 ? at.sinceBeforeMs : 0});
}

void Outbox::send(int socket, std::uint64_t id, bool showAtOnce) noexcept
{
    // Emptied even when nothing is to be sent, or sent() would give the previous send's lines
    // again.
    sentTexts_.clear();
    sent_.clear();
    sentAfter_.clear();
    if (replies_.empty())
        return;
    try {
        views_.clear();
        for (const Reply &reply : replies_)
            views_.push_back(std::string_view(texts_).substr(reply.start, reply.size));
        results_.resize(views_.size());
    } catch (const std::bad_alloc &) {
        display::Tell(display::Notice::QueueNoMemory, socket, "out of memory");
        texts_.clear();
        replies_.clear();
        return;
    }
    net::SentAt at;
    const bool shown = display::SentLinesShown();
    if (shown && showAtOnce) {
        for (size_t i = 0; i < views_.size(); ++i) {
            results_[i] = net::QueueShown(socket, id, views_[i], originOf(i));
        }
    } else {
        net::QueueLines(socket, id, views_, results_, &at);
    }
    if (at.ms != 0 && shown && !showAtOnce) {
        try {
            makeSent(socket, at);
        } catch (const std::bad_alloc &) {
            sent_.clear();
            sentAfter_.clear();
            display::Tell(display::Notice::QueueNoMemory, socket, "out of memory");
        }
    }
    try {
        makeNotes(socket);
        const qint64 now = text::WallClockMs();
        // Built anew from every span since clear(), because new notes may have moved noteTexts_
        // under the old views; earlier notes thus take this send's time too.
        notes_.clear();
        for (const auto &[start, size] : noteSpans_)
            notes_.push_back({std::string_view(noteTexts_).substr(start, size), now});
    } catch (...) {
        // The status log has no memory for the lines; the replies went or
        // were refused all the same, and what is short is said where it can be.
        display::Tell(display::Notice::QueueNoMemory, socket, "out of memory");
    }
    texts_.clear();
    replies_.clear();
}

void Outbox::clear()
{
    texts_.clear();
    replies_.clear();
    place_ = 0;
    sentTexts_.clear();
    sent_.clear();
    sentAfter_.clear();
    noteTexts_.clear();
    noteSpans_.clear();
    notes_.clear();
}

}  // namespace replies
