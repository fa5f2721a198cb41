#include "localtext.h"

#include "charset.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace text {
namespace {

// One conversion, opened once per thread and direction for the character
// set in force: opening it looks up the converter's tables, far more than
// converting one log line costs.
class Converter {
public:
    Converter() = default;
    ~Converter() { close(); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Nothing is opened when `to` is empty.
    void open(const std::string &to, const std::string &from)
    {
        close();
        if (!to.empty())
            cd_ = iconv_open(to.c_str(), from.c_str());
    }
    bool isOpen() const { return cd_ != iconv_t(-1); }

    // Converts all of `in`, handing `out(units, count)` what it makes, in
    // pieces of `Unit`, in order; for each input byte that does not convert
    // it calls `bad(byte)` in its place, and goes on after it.
    template <class Unit, class Out, class Bad>
    void operator()(std::string_view in, Out out, Bad bad)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char *src = const_cast<char *>(in.data());
        size_t srcLeft = in.size();
        Unit chunk[2048];
        while (srcLeft > 0) {
            char *dst = reinterpret_cast<char *>(chunk);
            size_t dstLeft = sizeof chunk;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            const int error = errno;
            out(chunk, size_t(dst - reinterpret_cast<char *>(chunk)) / sizeof(Unit));
            if (r == size_t(-1) && error != E2BIG) {
                bad(static_cast<unsigned char>(*src));
                ++src;
                --srcLeft;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        // A stateful set's way back to its first state, if it needs one.
        char *dst = reinterpret_cast<char *>(chunk);
        size_t dstLeft = sizeof chunk;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out(chunk, size_t(dst - reinterpret_cast<char *>(chunk)) / sizeof(Unit));
    }

private:
    void close()
    {
        if (isOpen())
            iconv_close(cd_);
        cd_ = iconv_t(-1);
    }
    iconv_t cd_ = iconv_t(-1);
};

// This thread's converters, made again when another set comes in force.
struct Converters {
    std::uint64_t generation = ~std::uint64_t(0);
    internal::CharsetState state;
    Converter toUtf16;
    Converter fromUtf8;

    const internal::CharsetState &now()
    {
        if (internal::CharsetGeneration() != generation) {
            state = internal::CharsetNow();
            generation = state.generation;
            // UTF-8 is Qt's own: a connection's thread opens nothing for it.
            toUtf16.open(state.utf8 ? std::string() : internal::utf16Name, state.name);
            fromUtf8.open(state.utf8 ? std::string() : state.name + "//TRANSLIT", "UTF-8");
        }
        return state;
    }
};

Converters &converters()
{
    thread_local Converters mine;
    return mine;
}

// Eight bytes at a time: a log line is looked at each time it is laid out.
bool isAscii(std::string_view bytes)
{
    std::uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        any |= word;
    }
    for (; i < bytes.size(); ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return (any & 0x8080808080808080u) == 0;
}

void appendUndecoded(QString &out, unsigned char byte, std::vector<qsizetype> *undecoded)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    if (undecoded)
        undecoded->push_back(out.size());
    const char16_t mark[undecodedLength] = {u'\\', u'x', char16_t(digits[byte >> 4]), char16_t(digits[byte & 15])};
    out.append(reinterpret_cast<const QChar *>(mark), undecodedLength);
}

// A C1 control character (U+0080 to U+009F) has no glyph, nor a picture
// of its own, and U+0085 breaks a line: it shows as its bytes do not.
bool isC1(char16_t u)
{
    return u >= 0x80 && u <= 0x9F;
}

// Whether Qt's decoding of the UTF-8 `bytes` holds anything shown by its
// bytes: a replacement character, or a C1 control (C2 80 to C2 9F). Both
// searches are the libraries' vector ones.
bool needsBytesShown(std::string_view bytes, const QString &decoded)
{
    if (decoded.contains(QChar::ReplacementCharacter))
        return true;
    for (const char *at = bytes.data(), *end = at + bytes.size();
         (at = static_cast<const char *>(std::memchr(at, 0xC2, size_t(end - at)))) != nullptr; ++at)
        if (at + 1 < end && isC1(static_cast<unsigned char>(at[1])))
            return true;
    return false;
}

// UTF-8 a character at a time, with Qt's decoder (the same code points as
// iconv's): one that is whole and valid decodes to no replacement
// character but its own (EF BF BD).
QString decodedUtf8(std::string_view bytes, std::vector<qsizetype> *undecoded)
{
    QString out;
    out.reserve(qsizetype(bytes.size()));
    const auto length = [](unsigned char lead) -> size_t {
        return lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                             : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    };
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = length(static_cast<unsigned char>(bytes[i]));
        if (n > 0 && i + n <= bytes.size()) {
            const std::string_view one = bytes.substr(i, n);
            const QString c = QString::fromUtf8(one.data(), qsizetype(n));
            if ((!c.contains(QChar::ReplacementCharacter) || one == "\xEF\xBF\xBD") && !isC1(c.at(0).unicode())) {
                out += c;
                i += n;
                continue;
            }
            if (isC1(c.at(0).unicode()) && c.size() == 1) {
                for (const char byte : one)
                    appendUndecoded(out, static_cast<unsigned char>(byte), undecoded);
                i += n;
                continue;
            }
        }
        appendUndecoded(out, static_cast<unsigned char>(bytes[i]), undecoded);
        ++i;
    }
    return out;
}

}  // namespace

QString Decoded(std::string_view bytes, std::vector<qsizetype> *undecoded)
{
    Converters &c = converters();
    const internal::CharsetState &now = c.now();
    const bool ascii = isAscii(bytes);
    if (ascii && now.asciiIsItself)
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    if (now.utf8) {
        QString whole = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return needsBytesShown(bytes, whole) ? decodedUtf8(bytes, undecoded) : whole;
    }
    if (ascii) {
        // Shift_JIS's yen sign and overline for 0x5C and 0x7E, say.
        QString out(qsizetype(bytes.size()), Qt::Uninitialized);
        char16_t *at = reinterpret_cast<char16_t *>(out.data());
        bool whole = true;
        for (size_t i = 0; i < bytes.size() && whole; ++i)
            whole = (at[i] = now.asciiUnits[size_t(bytes[i])]) != internal::CharsetState::noUnit;
        if (whole)
            return out;
    }
    QString out;
    out.reserve(qsizetype(bytes.size()));
    const auto bad = [&](unsigned char byte) { appendUndecoded(out, byte, undecoded); };
    if (!c.toUtf16.isOpen()) {
        for (const char byte : bytes)
            bad(static_cast<unsigned char>(byte));
        return out;
    }
    // A set that has C1 controls at all has them as the single bytes 0x80
    // to 0x9F (ISO 8859, EUC): each shows as that byte.
    const auto decoded = [&](const char16_t *units, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            if (isC1(units[k]))
                bad(static_cast<unsigned char>(units[k]));
            else
                out += QChar(units[k]);
        }
    };
    c.toUtf16.operator()<char16_t>(bytes, decoded, bad);
    return out;
}

std::string LocalText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), size_t(utf8.size()));
    Converters &c = converters();
    if (c.now().utf8 || !c.fromUtf8.isOpen())
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    c.fromUtf8.operator()<char>(
        bytes, [&](const char *units, size_t n) { out.append(units, n); }, [&](unsigned char) { out += '?'; });
    return out;
}

}  // namespace text
