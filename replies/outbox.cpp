#include "outbox.h"

#include "clocktime.h"
#include "notices.h"

#include <new>

namespace replies {

void Outbox::add(std::string_view reply)
{
    const size_t start = texts_.size();
    texts_.append(reply);
    try {
        replies_.emplace_back(start, reply.size());
    } catch (...) {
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
    for (size_t i = 0; i < replies_.size(); ++i) {
        switch (results_[i]) {
        case net::Queued::gone:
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

void Outbox::send(int socket, std::uint64_t id) noexcept
{
    if (replies_.empty())
        return;
    try {
        views_.clear();
        for (const auto &[start, size] : replies_)
            views_.push_back(std::string_view(texts_).substr(start, size));
        results_.resize(views_.size());
    } catch (const std::bad_alloc &) {
        display::Tell(display::Notice::QueueNoMemory, socket, "out of memory");
        texts_.clear();
        replies_.clear();
        return;
    }
    net::QueueLines(socket, id, views_, results_);
    try {
        makeNotes(socket);
        const qint64 now = text::WallClockMs();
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
    noteTexts_.clear();
    noteSpans_.clear();
    notes_.clear();
}

}  // namespace replies
