#include "charset.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <mutex>
#include <string_view>

namespace text {
namespace {

// What a log's tags, its line format and a port number are written with.
constexpr std::string_view asciiThatMatters =
    "0123456789 :-.\t\r\nABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool namesUtf8(const std::string &name)
{
    std::string plain;
    for (const char c : name)
        if (c != '-' && c != '_')
            plain += char(std::toupper(static_cast<unsigned char>(c)));
    return plain == "UTF8";
}

// One conversion, whole, or nothing when any byte of it does not convert.
std::string convertedWhole(const std::string &to, const std::string &from, std::string_view in)
{
    const iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1))
        return {};
    std::string out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    char *dst = out.data();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const bool whole = r != size_t(-1) && iconv(cd, nullptr, nullptr, &dst, &dstLeft) != size_t(-1);
    iconv_close(cd);
    if (!whole)
        return {};
    out.resize(out.size() - dstLeft);
    return out;
}

// What each byte below 128 decodes to alone: then a text of such bytes
// needs no converter at all. A byte that changes the state of a stateful
// set (ISO-2022's ESC, UTF-7's +) decodes to nothing alone, and has none.
std::array<char16_t, 128> asciiUnitsOf(const std::string &name)
{
    std::array<char16_t, 128> units{};
    for (int b = 0; b < 128; ++b) {
        const char byte = char(b);
        const std::string unit = convertedWhole(internal::utf16Name, name, std::string_view(&byte, 1));
        char16_t u = internal::CharsetState::noUnit;
        if (unit.size() == 2)
            std::memcpy(&u, unit.data(), 2);
        units[size_t(b)] = u;
    }
    return units;
}

internal::CharsetState stateFor(const std::string &name, std::uint64_t generation)
{
    internal::CharsetState made{generation, name, namesUtf8(name), true, {}};
    for (int b = 0; b < 128; ++b)
        made.asciiUnits[size_t(b)] = char16_t(b);
    if (!made.utf8)
        made.asciiUnits = asciiUnitsOf(name);
    for (int b = 0; b < 128; ++b)
        made.asciiIsItself = made.asciiIsItself && made.asciiUnits[size_t(b)] == char16_t(b);
    return made;
}

std::mutex stateMutex;
std::string chosen;                   // as given; "" for the locale's
internal::CharsetState state;         // valid once generation > 0
std::atomic<std::uint64_t> generation{0};

// The state in force, made for the locale's at the first conversion.
const internal::CharsetState &stateLocked()
{
    if (generation.load(std::memory_order_relaxed) == 0) {
        state = stateFor(LocaleCharset(), 1);
        generation.store(1, std::memory_order_release);
    }
    return state;
}

}  // namespace

bool CharsetUsable(const std::string &name, std::string *why)
{
    const auto fail = [&](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (name.empty())
        return fail("no character set named");
    for (const auto &[to, from] : {std::pair{std::string(internal::utf16Name), name}, {name, std::string("UTF-8")}}) {
        const iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == iconv_t(-1))
            return fail("'" + name + "' is no character set that iconv knows");
        iconv_close(cd);
    }
    // Written with it and read back, the ASCII that matters stays itself.
    const std::string written = convertedWhole(name, "UTF-8", asciiThatMatters);
    if (written != asciiThatMatters ||
        convertedWhole(internal::utf16Name, name, written) !=
            convertedWhole(internal::utf16Name, "UTF-8", asciiThatMatters))
        return fail("'" + name + "' does not keep ASCII's digits, letters and line ends as they are");
    return true;
}

bool SetCharset(const std::string &name)
{
    const std::string inForce = name.empty() ? LocaleCharset() : name;
    if (!CharsetUsable(inForce))
        return false;
    internal::CharsetState made = stateFor(inForce, 0);
    std::lock_guard lock(stateMutex);
    made.generation = stateLocked().generation + 1;
    chosen = name;
    state = std::move(made);
    generation.store(state.generation, std::memory_order_release);
    return true;
}

std::string CharsetChosen()
{
    std::lock_guard lock(stateMutex);
    return chosen;
}

std::string CharsetInForce()
{
    std::lock_guard lock(stateMutex);
    return stateLocked().name;
}

const std::string &LocaleCharset()
{
    static const std::string codeset = [] {
        const std::string name = nl_langinfo(CODESET);
        if (name.empty() || name == "ANSI_X3.4-1968" || namesUtf8(name) || !CharsetUsable(name))
            return std::string("UTF-8");
        return name;
    }();
    return codeset;
}

bool CharsetIsUtf8()
{
    std::lock_guard lock(stateMutex);
    return stateLocked().utf8;
}

namespace internal {

std::uint64_t CharsetGeneration()
{
    return generation.load(std::memory_order_acquire);
}

CharsetState CharsetNow()
{
    std::lock_guard lock(stateMutex);
    return stateLocked();
}

}  // namespace internal

}  // namespace text
