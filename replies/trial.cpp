#include "trial.h"

#include "matcher.h"

#include "localtext.h"

#include <QRegularExpressionMatch>

#include <utility>

namespace replies {

struct Trial::Entry {
    QString error;
    std::unique_ptr<Matcher> matcher;  // when it answers lines
};

Trial::Trial() = default;
Trial::~Trial() = default;
Trial::Trial(Trial &&) noexcept = default;
Trial &Trial::operator=(Trial &&) noexcept = default;

Trial::Entry Trial::make(const Rule &rule, bool usable)
{
    Entry e{RuleError(rule), nullptr};
    if (rule.on && usable && e.error.isEmpty())
        e.matcher = std::make_unique<Matcher>(rule);
    return e;
}

void Trial::set(size_t i, const Rule &rule, bool usable)
{
    Entry e = make(rule, usable);
    regexes_ -= rules_[i].matcher && rules_[i].matcher->needsText();
    regexes_ += e.matcher && e.matcher->needsText();
    rules_[i] = std::move(e);
}

void Trial::insert(size_t i, const Rule &rule, bool usable)
{
    Entry e = make(rule, usable);
    regexes_ += e.matcher && e.matcher->needsText();
    rules_.insert(rules_.begin() + std::ptrdiff_t(i), std::move(e));
}

void Trial::erase(size_t i)
{
    regexes_ -= rules_[i].matcher && rules_[i].matcher->needsText();
    rules_.erase(rules_.begin() + std::ptrdiff_t(i));
}

void Trial::swap(size_t i, size_t j)
{
    std::swap(rules_[i], rules_[j]);
}

void Trial::clear()
{
    rules_.clear();
    regexes_ = 0;
}

size_t Trial::size() const
{
    return rules_.size();
}

const QString &Trial::error(size_t i) const
{
    return rules_[i].error;
}

std::optional<Answer> Trial::answer(std::string_view line, int socket, int *gaveUp) const
{
    if (gaveUp)
        *gaveUp = -1;
    const QString decoded = regexes_ > 0 ? text::Decoded(line) : QString();
    QRegularExpressionMatch match;
    for (size_t i = 0; i < rules_.size(); ++i) {
        const Matcher *m = rules_[i].matcher.get();
        const Found found = m ? m->matches(line, decoded, &match) : Found::no;
        if (found == Found::yes)
            return Answer{m->reply({line, &match, socket, std::chrono::system_clock::now()}), m->delayMs(), int(i)};
        if (found == Found::tooComplex && gaveUp && *gaveUp == -1)
            *gaveUp = int(i);
    }
    return std::nullopt;
}

}  // namespace replies
