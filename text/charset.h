#pragma once
// The character set that the logs decode received bytes with and that typed
// text is encoded in (localtext.h): the locale's at first, or any other that
// iconv(3) knows and that keeps ASCII's digits, letters and line breaks as
// they are, as a log's tags and the line format need. One choice for the
// whole process; every conversion reads it, on any thread.

#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace text {

// Whether `name` would do for SetCharset; if not, `why` (when given) says
// what is wrong with it. Needs no locale and no application object.
bool CharsetUsable(const std::string &name, std::string *why = nullptr);

// Puts `name` in force ("" for the locale's); false, and nothing changed,
// when it is not usable. Conversions already under way on other threads
// end in the set they began with. Any thread.
bool SetCharset(const std::string &name);

// The name last put in force, as given ("" for the locale's).
std::string CharsetChosen();
// The name conversions use: the one chosen, or the locale's.
std::string CharsetInForce();
// The locale's: nl_langinfo(CODESET) as it is when first asked (after the
// application has set the locale), UTF-8 for plain ASCII, which Qt and
// this program read as UTF-8.
const std::string &LocaleCharset();
// Whether conversions are UTF-8's.
bool CharsetIsUtf8();

namespace internal {

// iconv's name for UTF-16 in the machine's byte order, as QString holds it.
inline constexpr const char *utf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// What a conversion needs to know of the set in force.
struct CharsetState {
    std::uint64_t generation = 0;  // changes with each SetCharset
    std::string name;              // iconv's name for it
    bool utf8 = true;
    bool asciiIsItself = true;     // bytes 0 to 127 decode to the same code points
    // What each byte below 128 decodes to alone, when it is one UTF-16 unit
    // (Shift_JIS's 0x5C is the yen sign); noUnit when it is not.
    static constexpr char16_t noUnit = 0xFFFF;
    std::array<char16_t, 128> asciiUnits{};
};

// Cheap: a thread compares it with the state it holds before each conversion.
std::uint64_t CharsetGeneration();
CharsetState CharsetNow();

}  // namespace internal

}  // namespace text
