#pragma once
// The replies to the lines of one read, on their way out together: queued
// with one look-up of their connection, and said in the status log in the
// same hand-over as the lines that brought them. NOT thread safe: the
// connection's own thread.

#include "net.h"
#include "receivedline.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace replies {

class Outbox final {
public:
    // Adds `reply`, zero bytes and all (a rule's escapes may make them),
    // sent by `origin` (text::SentTag's). Throws std::bad_alloc, the
    // outbox as it was.
    void add(std::string_view reply, std::string_view origin);
    // The replies added from now on go after the first `lines` lines of
    // their read in the received-text log (sentAfter()).
    void placeAfter(size_t lines) { place_ = lines; }
    bool empty() const { return replies_.empty() && notes_.empty(); }

    // Queues the replies added since the last send for the connection `id`
    // on `socket`, and makes the status log's lines for them, as for one
    // reply at a time ("send to %d : |%s|", a refusal before it). A
    // connection that has gone gets nothing and nothing is said. Never
    // throws. When sent lines are shown, their lines are made for the
    // read's hand-over (sent()); `showAtOnce` shows each as it is queued
    // instead (net/sendshown.h), for a sender that hands over no read.
    void send(int socket, std::uint64_t id, bool showAtOnce = false) noexcept;

    // The status log's lines of the sends so far; valid until the next
    // send or clear.
    std::span<const ReceivedLine> notes() const { return notes_; }
    // The received-text log's lines of the replies the last send queued,
    // "%4d > [ORIGIN] %s", when sent lines are shown (display/sentlines.h),
    // and how many of the read's lines each goes after; valid as notes().
    std::span<const ReceivedLine> sent() const { return sent_; }
    std::span<const size_t> sentAfter() const { return sentAfter_; }
    void clear();

private:
    // One status line, made of `parts`.
    void note(std::initializer_list<std::string_view> parts);
    void makeNotes(int socket);
    void makeSent(int socket, const net::SentAt &at);
    std::string_view originOf(size_t reply) const;

    std::string texts_;                           // the replies, one after another
    struct Reply {
        size_t start, size;              // in texts_
        size_t originStart, originSize;  // in texts_ too, after the reply
        size_t after;                    // placeAfter()'s when it was added
    };
    std::vector<Reply> replies_;
    std::vector<std::string_view> views_;
    std::vector<net::Queued> results_;
    std::string noteTexts_;
    std::vector<std::pair<size_t, size_t>> noteSpans_;  // in noteTexts_
    std::vector<ReceivedLine> notes_;
    std::string sentTexts_;
    std::vector<ReceivedLine> sent_;
    std::vector<size_t> sentAfter_;
    size_t place_ = 0;
};

}  // namespace replies
