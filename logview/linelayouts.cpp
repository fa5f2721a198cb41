/*
 * Turns line numbers into wrapped text layouts and keeps them by line until told to drop them. A
 * layout's text is what was typed for that line, if anything, and otherwise its stored bytes as
 * text or hex rows, with the time before and the end mark after when those are on. Changing what
 * lines show empties the cache, and so does asking of() for another width. Another font does not:
 * clear() has to come first, or of() returns layouts in the old one.
 */
#include "linelayouts.h"

#include "linestore.h"
#include "clocktime.h"
#include "hexrows.h"
#include "lineendmark.h"
#include "localtext.h"
#include "showntext.h"

#include <QFontDatabase>
#include <QTextOption>

const QTextLayout &LineLayouts::of(qsizetype i, const QFont &font, qreal width) const
{
    if (width_ != width) {
        laid_.clear();
        width_ = width;
    }
    // The map holds pointers, so a layout stays where it is when other lines are added.
    std::unique_ptr<QTextLayout> &laid = laid_[i];
    if (!laid)
        laid = once(i, font, width);
    return *laid;
}

const QTextLayout *LineLayouts::kept(qsizetype i, qreal width) const
{
    const auto found = laid_.find(i);
    // A layout made for another width counts as none, but is not dropped here.
    return width == width_ && found != laid_.end() ? found->second.get() : nullptr;
}

namespace {

// A property of our own on the formats of a line's layout.
constexpr int undecodedProperty = QTextFormat::UserProperty + 1;

}  // namespace

bool LineLayouts::marksUndecoded(const QTextCharFormat &format)
{
    return format.boolProperty(undecodedProperty);
}

std::unique_ptr<QTextLayout> LineLayouts::once(qsizetype i, const QFont &font, qreal width) const
{
    const auto typed = typed_.empty() ? typed_.end() : typed_.find(i);
    std::vector<qsizetype> undecoded;
    auto laid = std::make_unique<QTextLayout>(typed != typed_.end() ? typed->second : loggedLine(i, &undecoded), font);
    // Empty for a typed line, whose text is not decoded from bytes, and for hex rows.
    if (!undecoded.empty()) {
        // In a font whose backslash is one: a Japanese font's is a yen sign.
        static const QStringList plain = QFontDatabase::systemFont(QFontDatabase::FixedFont).families();
        QList<QTextLayout::FormatRange> marks;
        for (const qsizetype at : undecoded) {
            QTextLayout::FormatRange mark;
            mark.start = int(at);
            mark.length = text::undecodedLength;
            // What marksUndecoded() looks for when the view draws the line.
            mark.format.setProperty(undecodedProperty, true);
            mark.format.setFontFamilies(plain);
            marks.append(mark);
        }
        laid->setFormats(marks);
    }
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid->setTextOption(option);
    laid->setCacheEnabled(true);
    // Each row as tall as its own glyphs need: those from fallback fonts
    // (control pictures, some Japanese) are taller than the log's font.
    qreal y = 0;
    laid->beginLayout();
    for (QTextLine row = laid->createLine(); row.isValid(); row = laid->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        // Rows 18 and 22 high put the third at 40.
        y += row.height();
    }
    laid->endLayout();
    return laid;
}

QString LineLayouts::shownLine(qsizetype i) const
{
    if (!typed_.empty())
        if (const auto typed = typed_.find(i); typed != typed_.end())
            return typed->second;
    return loggedLine(i);
}

QString LineLayouts::loggedLine(qsizetype i, std::vector<qsizetype> *undecoded) const
{
    if (!showsTimes() && !showEnds_ && !hexRows_)
        return text::ShownText(store_[i], undecoded);
    // The time and the end first: the bytes' view lasts only until the store is next asked.
    QString out = showsTimes() ? timeText(i) + QLatin1Char(' ') : QString();
    const LineEnd end = showEnds_ ? store_.lineEnd(i) : LineEnd::none;
    if (hexRows_)
        return out + text::HexLine(store_[i]) + text::LineEndMark(end);
    // Places already in the caller's list are left alone; only those added by this line are moved.
    const size_t before = undecoded ? undecoded->size() : 0;
    QString shown = text::ShownText(store_[i], undecoded);
    if (undecoded)
        for (size_t k = before; k < undecoded->size(); ++k)
            (*undecoded)[k] += out.size();
    // Before the mark is added, as the blanks would no longer be trailing after it, and on the
    // text alone, so that the space after the time stays plain when the line is empty.
    if (end != LineEnd::none) {
        text::ShowTrailingBlanks(shown);
        shown += text::LineEndMark(end);
    }
    return out + shown;
}

QString LineLayouts::timeText(qsizetype i) const
{
    const qint64 before = i > 0 && times_ == text::TimesShown::sinceBefore ? store_.arrivalMs(i - 1) : 0;
    return text::TimeText(times_, store_.arrivalMs(i), before, store_.sinceSentMs(i));
}

void LineLayouts::setTimes(text::TimesShown times)
{
    times_ = times;
    laid_.clear();
}

void LineLayouts::setShowEnds(bool show)
{
    showEnds_ = show;
    laid_.clear();
}

void LineLayouts::setShowHexRows(bool show)
{
    hexRows_ = show;
    laid_.clear();
}

int LineLayouts::markLength(qsizetype i) const
{
    return showEnds_ ? int(text::LineEndMark(store_.lineEnd(i)).size()) : 0;
}

int LineLayouts::shownLength(qsizetype i) const
{
    const auto laid = laid_.find(i);
    // Wrapping does not change the text, so a layout kept for any width gives the right length.
    return int(laid != laid_.end() ? laid->second->text().size() : shownLine(i).size());
}

void LineLayouts::keepOnly(qsizetype first, qsizetype last)
{
    // Both ends are kept; with `first` above `last`, every layout goes.
    std::erase_if(laid_, [&](const auto &entry) { return entry.first < first || entry.first > last; });
}

void LineLayouts::forgetFrom(qsizetype first)
{
    std::erase_if(laid_, [&](const auto &entry) { return entry.first >= first; });
}

void LineLayouts::clear()
{
    laid_.clear();
}
