#pragma once
// A sequence's expect, matched against its connection's lines as they come.
// Private to commands/.

#include <QRegularExpression>

#include <atomic>
#include <cstdint>
#include <memory>

namespace commands::internal {

class Expectation {
public:
    // `pattern` must compile (the commands file has checked it).
    Expectation(std::uint64_t connection, const QString &pattern);
    bool met() const { return met_.load(std::memory_order_acquire); }

private:
    friend struct Expectations;
    const std::uint64_t connection_;
    QRegularExpression pattern_;  // const once made
    std::atomic<bool> met_{false};
};

// From now on every line of its connection is matched against `e`, until
// Forget; a match wakes the runs' thread. Throws std::bad_alloc. Any thread.
void Await(const std::shared_ptr<Expectation> &e);
void Forget(const std::shared_ptr<Expectation> &e) noexcept;

}  // namespace commands::internal
