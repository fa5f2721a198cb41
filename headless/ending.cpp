#include "ending.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace headless {

Ending::Ending(bool expecting, std::optional<std::chrono::milliseconds> within, int stopFd)
    : expecting_(expecting),
      within_(within),
      until_(within ? std::optional(std::chrono::steady_clock::now() + *within) : std::nullopt),
      stopFd_(stopFd)
{
}

void Ending::end(int status, const std::string &message, bool drain)
{
    if (ended_)
        return;
    ended_ = true;
    status_ = status;
    message_ = message;
    drain_ = drain;
    QCoreApplication::exit(status);
}

void Ending::timeUp()
{
    if (!expecting_) {
        end(0);
        return;
    }
    const double seconds = double(within_ ? within_->count() : 0) / 1000;
    end(1, "no line matched --expect within " + QString::number(seconds).toStdString() + " s");
}

void Ending::flushedOut(Flushed flushed, int error)
{
    switch (flushed) {
    case Flushed::done:
        return;
    case Flushed::stopped:
        stopped();
        return;
    case Flushed::late:
        timeUp();
        return;
    case Flushed::failed:
        // A reader that has had enough (head, grep -m) ends the run as it
        // ends a pipeline: no failure of ours.
        if (error == EPIPE)
            end(0, "standard output closed: ending", false);
        else
            end(1, std::string("cannot write to standard output: ") + std::strerror(error), false);
        return;
    }
}

void Ending::flushedErr(Flushed flushed)
{
    // Standard error failing ends nothing: there is nowhere to say it.
    if (flushed != Flushed::failed)
        flushedOut(flushed, 0);
}

}  // namespace headless
