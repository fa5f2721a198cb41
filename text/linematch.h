#pragma once
// What the operator looks for in a log: a plain text or a regular
// expression, with or without case, matched against each line as the log
// shows it (text::ShownText). Lines are given as their bytes; the plain
// texts that allow it are looked for in the bytes themselves, so that most
// lines are never decoded. A pattern has a budget for each line: on a line
// where it would backtrack without end ((a+)+$) it gives up, and the caller
// is told. Immutable once made: any thread.

#include <QRegularExpression>
#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text {

struct Query {
    QString text;
    bool matchCase = false;
    bool regularExpression = false;
    bool operator==(const Query &) const = default;
};

class LineMatch {
public:
    LineMatch() = default;  // matches nothing
    explicit LineMatch(const Query &query);

    const Query &query() const { return query_; }
    // Whether there is anything to look for: a text, and a valid pattern.
    bool usable() const { return !query_.text.isEmpty() && error_.isEmpty(); }
    // Whether one line may take long to match: a pattern's may (up to its
    // budget, below), a text's never does.
    bool mayTakeLong() const { return query_.regularExpression; }
    // Why the pattern is not valid; empty when it is.
    const QString &error() const { return error_; }

    // The pattern's budget for one match in a line, in the engine's steps
    // (PCRE2's match limit): far more than a pattern that a person writes
    // takes over a thousand characters (the longest line a client sends,
    // with its tag and time), and spent in well under a millisecond.
    static constexpr int matchLimit = 30000;

    // Each of these sets `*tooComplex`, when given, to whether the pattern
    // gave up on the line: then what it found before that place is all.

    // Whether the line with these bytes shows a match.
    bool matches(std::string_view bytes, bool *tooComplex = nullptr) const;
    // How many matches the line shows, none overlapping, none empty.
    int count(std::string_view bytes, bool *tooComplex = nullptr) const;
    // The matches in a line as shown, in order: (start, length) in UTF-16 units.
    std::vector<std::pair<int, int>> in(const QString &shown, bool *tooComplex = nullptr) const;

private:
    // How a line's bytes can be searched without decoding them.
    enum class Bytes { never, exact, asciiCaseless };
    int countBytes(std::string_view bytes, bool stopAtFirst) const;
    // The pattern's matches in a line as shown, up to the first when `stopAtFirst`.
    std::vector<std::pair<int, int>> patternIn(const QString &shown, bool stopAtFirst, bool *tooComplex) const;

    Query query_;
    QString error_;
    QRegularExpression pattern_;
    Bytes bytes_ = Bytes::never;
    std::string needle_;  // the text in the character set in force (ASCII lower case when caseless)
};

}  // namespace text
