#include "template.h"

#include "localtext.h"
#include "typedbytes.h"

#include <QRegularExpressionMatch>

#include <cstdio>
#include <ctime>

namespace replies {

Template::Template(const QString &text, bool escapes)
{
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            std::optional<std::string> bytes = escapes ? text::EscapedBytes(literal) : std::nullopt;
            pieces_.push_back({Part::text, bytes ? std::move(*bytes) : text::LocalText(literal)});
        }
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QStringView rest = QStringView(text).mid(i);
        if (rest.startsWith(u"{{") || rest.startsWith(u"}}")) {
            literal += text[i++];
            continue;
        }
        const qsizetype close = text[i] == u'{' ? text.indexOf(u'}', i) : -1;
        const QStringView name = close == -1 ? QStringView() : QStringView(text).mid(i + 1, close - i - 1);
        Piece piece{Part::text, {}};
        if (name.size() == 1 && name[0] >= u'1' && name[0] <= u'9')
            piece = {Part::capture, {}, name[0].unicode() - u'0'};
        else if (name == u"line")
            piece.part = Part::line;
        else if (name == u"socket")
            piece.part = Part::socket;
        else if (name == u"time")
            piece.part = Part::time;
        if (piece.part == Part::text) {
            literal += text[i];
            continue;
        }
        flush();
        pieces_.push_back(std::move(piece));
        i = close;
    }
    flush();
}

std::string Template::expand(const Fields &fields) const
{
    std::string out;
    for (const Piece &p : pieces_) {
        switch (p.part) {
        case Part::text:
            out += p.text;
            break;
        case Part::capture:
            if (fields.match)
                out += text::LocalText(fields.match->captured(p.capture));
            break;
        case Part::line:
            out += fields.line;
            break;
        case Part::socket:
            out += std::to_string(fields.socket);
            break;
        case Part::time: {
            using namespace std::chrono;
            const auto since = fields.time.time_since_epoch();
            const std::time_t seconds = duration_cast<std::chrono::seconds>(since).count();
            const int ms = int(duration_cast<milliseconds>(since).count() % 1000);
            // localtime_r fills this thread's own tm; localtime would share one buffer between
            // threads expanding at once.
            std::tm local{};
            localtime_r(&seconds, &local);
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, ms);
            out += stamp;
            break;
        }
        }
    }
    return out;
}

}  // namespace replies
