#include "jsonlines.h"

#include "localtext.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace headless::json {
namespace {

// `utf8` as a JSON string: quoted, with '"', '\' and the C0 controls escaped.
void appendString(std::string &out, std::string_view utf8)
{
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Every key but the first, which each object writes itself.
void appendKey(std::string &out, const char *key)
{
    out += ", \"";
    out += key;
    out += "\": ";
}

void appendNumber(std::string &out, const char *key, long long value)
{
    appendKey(out, key);
    out += std::to_string(value);
}

}  // namespace

void Stamp::append(qint64 ms, std::string &out)
{
    const std::time_t second = std::time_t(ms / 1000);
    if (second != second_) {
        std::tm local{};
        localtime_r(&second, &local);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
        dateTime_ = text;
        const long offset = local.tm_gmtoff;
        const long minutes = (offset < 0 ? -offset : offset) / 60;
        std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
        offset_ = text;
        second_ = second;
    }
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", int(ms % 1000));
    out += dateTime_;
    out += millis;
    out += offset_;
}

void appendReceived(std::string &out, Stamp &stamp, qint64 arrivalMs, int socket, std::string_view peer,
                    std::string_view text, bool sent)
{
    const QString decoded = text::Decoded(text);
    const QByteArray utf8 = decoded.toUtf8();
    out += "{\"time\": \"";
    stamp.append(arrivalMs, out);
    out += '"';
    appendNumber(out, "socket", socket);
    appendKey(out, "peer");
    appendString(out, peer);
    appendKey(out, "dir");
    out += sent ? "\"out\"" : "\"in\"";
    appendKey(out, "text");
    appendString(out, std::string_view(utf8.constData(), size_t(utf8.size())));
    if (text::LocalText(decoded) != text) {
        appendKey(out, "bytes");
        const QByteArray base64 = QByteArray(text.data(), qsizetype(text.size())).toBase64();
        out += '"';
        out.append(base64.constData(), size_t(base64.size()));
        out += '"';
    }
    out += "}\n";
}

void appendStats(std::string &out, Stamp &stamp, const ConnectionStats &stats, qint64 nowMs)
{
    out += "{\"type\": \"stats\"";
    appendNumber(out, "socket", stats.socket);
    appendKey(out, "peer");
    appendString(out, stats.peer);
    appendKey(out, "since");
    out += '"';
    stamp.append(stats.sinceMs, out);
    out += '"';
    appendKey(out, "seconds");
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", double(nowMs - stats.sinceMs) / 1000);
    out += seconds;
    appendNumber(out, "linesIn", (long long)stats.in.lines);
    appendNumber(out, "bytesIn", (long long)stats.in.bytes);
    appendNumber(out, "linesOut", (long long)stats.out.lines);
    appendNumber(out, "bytesOut", (long long)stats.out.bytes);
    out += "}\n";
}

}  // namespace headless::json
