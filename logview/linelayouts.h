#pragma once
// Text layouts of the log's lines, made the first time a line is asked for
// and kept until the view lets them go, so that only lines on screen are
// ever laid out. A cache: asking for a layout changes nothing but the time
// the next ask takes, which is why the lookups are const. NOT thread safe.

#include "sentline.h"

#include <QString>
#include <QTextLayout>

#include <memory>
#include <unordered_map>
#include <vector>

class LineStore;
class QFont;
class QTextCharFormat;

// The lines the operator typed, or typed onto, by number: their text as
// typed takes the place of the stored bytes. Few: typing is done by hand.
using TypedLines = std::unordered_map<qsizetype, QString>;

class LineLayouts final {
public:
    LineLayouts(const LineStore &store, const TypedLines &typed) : store_(store), typed_(typed) {}
    Q_DISABLE_COPY_MOVE(LineLayouts)

    // Line i in `font`, wrapped at `width`, each row as tall as its own
    // glyphs need. Valid until keepOnly() or clear() drops it.
    const QTextLayout &of(qsizetype i, const QFont &font, qreal width) const;
    // Line i laid out as of() lays it out, but not kept: for a line asked
    // about once, off screen, which is then left behind with nothing kept.
    // The layout of() keeps, when there is one.
    std::unique_ptr<QTextLayout> once(qsizetype i, const QFont &font, qreal width) const;
    const QTextLayout *kept(qsizetype i, qreal width) const;
    // Line i as shown, and its length, without laying it out.
    QString shownLine(qsizetype i) const;
    int shownLength(qsizetype i) const;
    // Line i as its logged bytes show, whatever was typed onto it;
    // `undecoded`, when given, gets where each of its bytes that does not
    // decode shows its \\xHH (text::ShownText).
    QString loggedLine(qsizetype i, std::vector<qsizetype> *undecoded = nullptr) const;
    // Whether the format at a place in a layout of()'s marks a byte that
    // does not decode, for the view to draw apart.
    static bool marksUndecoded(const QTextCharFormat &format);

    // Which time a logged line shows before its text, if any.
    bool showsTimes() const { return times_ != text::TimesShown::off; }
    text::TimesShown times() const { return times_; }
    void setTimes(text::TimesShown times);
    // The time logged line i shows in the mode in force (its arrival when off).
    QString timeText(qsizetype i) const;
    // Whether a logged line shows how it ended (text::LineEndMark) after
    // its text, its trailing blanks made visible.
    bool showsEnds() const { return showEnds_; }
    void setShowEnds(bool show);
    // The length of the mark logged line i shows after its text; 0 when
    // line ends are not shown.
    int markLength(qsizetype i) const;
    // Whether a logged line shows its bytes as hex rows (text::HexLine).
    bool showsHexRows() const { return hexRows_; }
    void setShowHexRows(bool show);

    // Drops the layouts of every line outside first..last.
    void keepOnly(qsizetype first, qsizetype last);
    // For lines that changed: those from `first` on are laid out afresh.
    void forgetFrom(qsizetype first);
    // For a change of font: every line is laid out afresh.
    void clear();

private:
    const LineStore &store_;
    const TypedLines &typed_;
    mutable std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> laid_;
    mutable qreal width_ = 0;  // the width they were laid out for
    text::TimesShown times_ = text::TimesShown::off;
    bool showEnds_ = false;
    bool hexRows_ = false;
};
