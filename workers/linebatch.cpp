#include "linebatch.h"

#include "receivedline.h"

namespace workers {

LineBatch::LineBatch(int socket) : prefix_(text::LineTag(socket)) {}

void LineBatch::add(std::string_view text, qint64 arrivalMs, LineEnd end, std::int32_t sinceSentMs)
{
    if (texts_.capacity() == 0)
        texts_.reserve(bound + prefix_.size() + 1024);  // a full batch and a line of 999 bytes past it
    const size_t before = texts_.size();
    const char *was = texts_.data();
    texts_.append(prefix_).append(text);
    if (texts_.data() != was)  // moved: the lines' texts go with it
        for (ReceivedLine &line : lines_)
            line.text = {texts_.data() + (line.text.data() - was), line.text.size()};
    try {
        lines_.push_back({std::string_view(texts_).substr(before), arrivalMs, end, sinceSentMs});
    } catch (...) {
        texts_.resize(before);
        throw;
    }
}

void LineBatch::clear()
{
    texts_.clear();
    lines_.clear();
}

}  // namespace workers
