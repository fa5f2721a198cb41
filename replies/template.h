#pragma once
// A reply as a template, read once when the rules are applied, so that
// filling it in for a line costs one string. Any thread, once made.

#include <QString>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

class QRegularExpressionMatch;

namespace replies {

// What a reply may take from the line it answers.
struct Fields {
    std::string_view line;                        // as received
    const QRegularExpressionMatch *match = nullptr;  // a regex rule's captures
    int socket = -1;
    std::chrono::system_clock::time_point time;  // the line's arrival
};

// {1}..{9} the captures, {line}, {socket}, {time} (HH:MM:SS.mmm, local),
// {{ and }} braces; anything else in braces is taken as it stands. With
// `escapes`, backslash escapes outside the braces stand for their bytes
// (escapes.h); a malformed one is kept as written (ReplyError finds it).
class Template {
public:
    explicit Template(const QString &text, bool escapes = false);
    std::string expand(const Fields &fields) const;

private:
    enum class Part { text, capture, line, socket, time };
    struct Piece {
        Part part;
        std::string text;  // Part::text: in the character set in force when made
        int capture = 0;
    };
    std::vector<Piece> pieces_;
};

}  // namespace replies
