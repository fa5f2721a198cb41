#include "localtext.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace text {
namespace {

// The locale's character set when it is not UTF-8 (or plain ASCII, which Qt
// and we read as UTF-8); empty otherwise.
const std::string &otherCodeset()
{
    static const std::string codeset = [] {
        std::string name = nl_langinfo(CODESET);
        if (name == "UTF-8" || name == "utf8" || name == "ANSI_X3.4-1968")
            return std::string();
        return name;
    }();
    return codeset;
}

// One conversion, opened once per thread and direction: opening it looks up
// the converter's tables, far more than converting one log line costs.
class Converter {
public:
    Converter(const std::string &to, const std::string &from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter()
    {
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Puts `bad` in place of each input byte that cannot be converted.
    std::string operator()(std::string_view in, std::string_view bad)
    {
        if (cd_ == iconv_t(-1))
            return std::string(in);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.reserve(in.size() * 2);
        char *src = const_cast<char *>(in.data());
        size_t srcLeft = in.size();
        char chunk[4096];
        while (srcLeft > 0) {
            char *dst = chunk;
            size_t dstLeft = sizeof chunk;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(chunk, size_t(dst - chunk));
            if (r == size_t(-1) && errno != E2BIG) {
                out.append(bad);
                ++src;
                --srcLeft;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

QString Decoded(std::string_view bytes)
{
    if (otherCodeset().empty())
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    thread_local Converter toUtf8("UTF-8", otherCodeset());
    const std::string utf8 = toUtf8(bytes, "\xEF\xBF\xBD");
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string LocalText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), size_t(utf8.size()));
    if (otherCodeset().empty())
        return std::string(bytes);
    thread_local Converter fromUtf8(otherCodeset() + "//TRANSLIT", "UTF-8");
    return fromUtf8(bytes, "?");
}

bool LocaleIsUtf8()
{
    return otherCodeset().empty();
}

}  // namespace text
