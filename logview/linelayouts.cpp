#include "linelayouts.h"

#include "linestore.h"
#include "clocktime.h"
#include "lineendmark.h"
#include "showntext.h"

#include <QTextOption>

const QTextLayout &LineLayouts::of(qsizetype i, const QFont &font, qreal width) const
{
    if (width_ != width) {
        laid_.clear();
        width_ = width;
    }
    std::unique_ptr<QTextLayout> &laid = laid_[i];
    if (!laid)
        laid = once(i, font, width);
    return *laid;
}

const QTextLayout *LineLayouts::kept(qsizetype i, qreal width) const
{
    const auto found = laid_.find(i);
    return width == width_ && found != laid_.end() ? found->second.get() : nullptr;
}

std::unique_ptr<QTextLayout> LineLayouts::once(qsizetype i, const QFont &font, qreal width) const
{
    auto laid = std::make_unique<QTextLayout>(shownLine(i), font);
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

QString LineLayouts::loggedLine(qsizetype i) const
{
    if (!showTimes_ && !showEnds_)
        return text::ShownText(store_[i]);
    // The time and the end first: the bytes' view lasts only until the store is next asked.
    QString out = showTimes_ ? text::ClockTime(store_.arrivalMs(i)) + QLatin1Char(' ') : QString();
    const LineEnd end = showEnds_ ? store_.lineEnd(i) : LineEnd::none;
    QString shown = text::ShownText(store_[i]);
    if (end != LineEnd::none) {
        text::ShowTrailingBlanks(shown);
        shown += text::LineEndMark(end);
    }
    return out + shown;
}

void LineLayouts::setShowTimes(bool show)
{
    showTimes_ = show;
    laid_.clear();
}

void LineLayouts::setShowEnds(bool show)
{
    showEnds_ = show;
    laid_.clear();
}

int LineLayouts::markLength(qsizetype i) const
{
    return showEnds_ ? int(text::LineEndMark(store_.lineEnd(i)).size()) : 0;
}

int LineLayouts::shownLength(qsizetype i) const
{
    const auto laid = laid_.find(i);
    return int(laid != laid_.end() ? laid->second->text().size() : shownLine(i).size());
}

void LineLayouts::keepOnly(qsizetype first, qsizetype last)
{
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
