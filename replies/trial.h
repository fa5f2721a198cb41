#pragma once
// Rules being edited, made ready to be tried on a line without being put in
// force: a rule changed, added, removed or moved is made ready alone, so
// that an edit costs one rule's compiling and a line tried none. NOT thread
// safe: the window's thread.

#include "replies.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace replies {

class Matcher;

class Trial final {
public:
    Trial();
    ~Trial();
    Trial(Trial &&) noexcept;
    Trial &operator=(Trial &&) noexcept;

    // Rule `i` is `rule`; it answers lines only when on, `usable` (nothing
    // else keeps it out) and sound (error gives "").
    void set(size_t i, const Rule &rule, bool usable = true);
    void insert(size_t i, const Rule &rule, bool usable = true);
    void erase(size_t i);
    void swap(size_t i, size_t j);
    void clear();
    size_t size() const;

    // Why rule `i` cannot be used (RuleError), or "".
    const QString &error(size_t i) const;

    // What the rules would send for `line` from `socket`, as Try says;
    // `gaveUp`, if given, takes the place of the first rule before the one
    // that answers whose regex gave up on the line (matcher.h), or -1.
    std::optional<Answer> answer(std::string_view line, int socket, int *gaveUp = nullptr) const;

private:
    struct Entry;
    static Entry make(const Rule &rule, bool usable);
    std::vector<Entry> rules_;
    size_t regexes_ = 0;  // of the rules that answer: whether a line is needed as text
};

}  // namespace replies
