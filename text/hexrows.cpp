#include "hexrows.h"

#include "receivedline.h"

#include <algorithm>

namespace text {
namespace {

constexpr char16_t digits[] = u"0123456789abcdef";
// Where the values begin, where the bars around the characters are.
constexpr int valuesAt = 10;
constexpr int barAt = 60;

// Where the value of byte k of a row begins: a space more after the eighth.
constexpr int valueAt(int k)
{
    return valuesAt + 3 * k + (k >= 8 ? 1 : 0);
}

void appendRow(QString &out, std::string_view row, size_t offset)
{
    const qsizetype start = out.size();
    out.resize(start + barAt + 2 + qsizetype(row.size()), QLatin1Char(' '));
    QChar *at = out.data() + start;
    for (int d = 7; d >= 0; --d, offset >>= 4)
        at[d] = QChar(digits[offset & 15]);
    for (size_t k = 0; k < row.size(); ++k) {
        const auto byte = static_cast<unsigned char>(row[k]);
        at[valueAt(int(k))] = QChar(digits[byte >> 4]);
        at[valueAt(int(k)) + 1] = QChar(digits[byte & 15]);
        at[barAt + 1 + qsizetype(k)] = byte >= 0x20 && byte < 0x7F ? QChar(char16_t(byte)) : QLatin1Char('.');
    }
    at[barAt] = QLatin1Char('|');
    at[barAt + 1 + qsizetype(row.size())] = QLatin1Char('|');
}

// The length of the tag a line begins with; 0 when it has none.
size_t tagLength(std::string_view line)
{
    // Spaces and digits come before a tag's " : ", which holds neither.
    return SocketOfLine(line) == -1 ? 0 : line.find(" : ") + 3;
}

}  // namespace

QString HexRows(std::string_view bytes, QChar between)
{
    QString out;
    const size_t rows = (bytes.size() + hexRowBytes - 1) / hexRowBytes;
    out.reserve(qsizetype(rows) * (hexRowLength + 1));
    for (size_t r = 0; r < rows; ++r) {
        if (r > 0)
            out += between;
        appendRow(out, bytes.substr(r * hexRowBytes, hexRowBytes), r * hexRowBytes);
    }
    return out;
}

size_t BytesInHexRowsBefore(size_t size, qsizetype column)
{
    if (column <= 0)
        return 0;
    const size_t row = size_t(column) / (hexRowLength + 1);
    const int within = int(size_t(column) % (hexRowLength + 1));
    const size_t first = row * hexRowBytes;
    if (first >= size)
        return size;
    const int inRow = int(std::min<size_t>(hexRowBytes, size - first));
    int k = 0;
    if (within > barAt) {
        k = within - barAt - 1;
    } else if (within >= valuesAt && within < barAt) {
        // After the eighth value the values are a column further on.
        const int p = within - valuesAt - (within >= valueAt(8) ? 1 : 0);
        k = p / 3 + (p % 3 == 0 ? 0 : 1);
    }
    return first + size_t(std::clamp(k, 0, inRow));
}

QString HexLine(std::string_view line)
{
    const size_t tag = tagLength(line);
    QString out = QString::fromLatin1(line.data(), qsizetype(tag));
    if (tag == line.size())
        return out;
    if (tag > 0)
        out += QChar::LineSeparator;
    out += HexRows(line.substr(tag), QChar::LineSeparator);
    return out;
}

size_t BytesInHexLineBefore(std::string_view line, qsizetype column)
{
    const size_t tag = tagLength(line);
    if (column <= qsizetype(tag) || tag == line.size())
        return std::min(size_t(std::max<qsizetype>(0, column)), tag);
    const qsizetype inRows = column - qsizetype(tag) - (tag > 0 ? 1 : 0);
    return tag + BytesInHexRowsBefore(line.size() - tag, inRows);
}

}  // namespace text
