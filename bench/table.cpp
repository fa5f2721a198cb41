/*
 * Turns the key and value results of benchmark runs into figures, the figures into text, and the
 * text into an aligned table on standard output. A missing value travels as NaN from number()
 * through the formatters, which show it as "-", while a missing verdict travels as an empty
 * optional and ends as "not measured". Rows hold finished text, so printTable() only measures and
 * pads.
 */
#include "table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace bench {

std::string fixed(double v, int decimals)
{
    if (std::isnan(v))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string with(double v, int decimals, const std::string &unit)
{
    return std::isnan(v) ? "-" : fixed(v, decimals) + unit;
}

std::string ratio(double v)
{
    // Below 1, the decimals grow with the leading zeros: 0.034 has a log10 of about -1.47, floored
    // to -2, so 3 decimals give "0.034×". The !(v > 0) test comes first to keep zero, negatives
    // and NaN away from the logarithm.
    const int decimals = !(v > 0) || v >= 10 ? 0 : v >= 1 ? 1 : 1 - int(std::floor(std::log10(v)));
    return with(v, decimals, "×");
}

std::string count(double v)
{
    if (std::isnan(v))
        return "-";
    std::string digits = std::to_string(std::llround(v));
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 at
    // 4, then 1,234,567 at 1.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

std::string mb(double kib)
{
    return std::isnan(kib) ? "-" : fixed(kib * 1024 / 1e6, 1) + " MB";
}

std::string verdict(bool met, bool measured)
{
    return !measured ? "not measured" : met ? "met" : "MISSED";
}

std::string both(double a, double b, int decimals, const std::string &unit)
{
    // The unit follows the second figure only, and goes when that one is missing: "1.5 / -".
    return fixed(a, decimals) + " / " + with(b, decimals, unit);
}

void printTable(const std::vector<Row> &rows)
{
    constexpr size_t columns = 8;
    const std::vector<std::string> heads{"scenario", "figure", "lineserver", "on Xvfb", "reference", "ours/reference",
                                         "target", ""};
    // The order here must match that of the heads, since columns are paired by index alone.
    auto cells = [](const Row &r) {
        return std::vector<std::string>{r.scenario, r.figure, r.ours, r.x, r.reference, r.ratio, r.target, r.verdict};
    };
    // Column widths count characters, not bytes (the table has a few non-ASCII ones).
    auto length = [](const std::string &s) {
        size_t n = 0;
        // UTF-8 continuation bytes have 10 as their top bits and are skipped, so the two bytes of
        // "×" count as one.
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    size_t width[columns] = {};
    for (size_t i = 0; i < columns; ++i)
        width[i] = length(heads[i]);
    for (const auto &r : rows) {
        const auto c = cells(r);
        for (size_t i = 0; i < columns; ++i)
            width[i] = std::max(width[i], length(c[i]));
    }
    auto print = [&](const std::vector<std::string> &c) {
        std::string out = "|";
        // The subtraction cannot wrap below zero, because the widths were taken over the heads and
        // every row before anything is printed.
        for (size_t i = 0; i < columns; ++i)
            out += " " + c[i] + std::string(width[i] - length(c[i]), ' ') + " |";
        std::cout << out << "\n";
    };
    print(heads);
    std::string rule = "|";
    for (size_t i = 0; i < columns; ++i)
        rule += std::string(width[i] + 2, '-') + "|";
    std::cout << rule << "\n";
    for (const auto &r : rows)
        print(cells(r));
    std::cout << std::flush;
}

std::string cpuModel()
{
    std::istringstream in(readFile("/proc/cpuinfo"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown processor";
}

double number(const Results &r, const std::string &key)
{
    auto it = r.find(key);
    return it == r.end() ? std::nan("") : std::atof(it->second.c_str());
}

std::vector<double> numbers(const std::vector<Results> &runs, const std::string &key)
{
    std::vector<double> out;
    // Runs without the key are dropped, so the result can be shorter than the runs and its indexes
    // need not match theirs.
    for (const auto &r : runs)
        if (!std::isnan(number(r, key)))
            out.push_back(number(r, key));
    return out;
}

std::vector<double> allValues(const std::vector<Results> &runs, const std::string &key)
{
    std::vector<double> out;
    for (const auto &r : runs) {
        auto [from, to] = r.equal_range(key);
        for (auto it = from; it != to; ++it)
            out.push_back(std::atof(it->second.c_str()));
    }
    return out;
}

std::string checks(const std::vector<Results> &runs)
{
    // The first run that is not ok decides the text; a run that reported no check counts as a
    // failure.
    for (const auto &r : runs) {
        auto it = r.find("check");
        if (it == r.end() || it->second != "ok")
            return it == r.end() ? "no result" : it->second;
    }
    return "ok";
}

double med(const std::vector<Results> &runs, const std::string &key)
{
    return median(numbers(runs, key));
}

std::string medianAndWorst(const std::vector<Results> &runs, const std::string &key, int decimals,
                           const std::string &unit)
{
    return both(med(runs, key), percentile(numbers(runs, key), 100), decimals, unit);
}

std::optional<bool> reached(double figure, bool met)
{
    return std::isnan(figure) ? std::nullopt : std::optional<bool>(met);
}

Row figure(const Runs &r, const std::string &scenario, const std::string &name, const Show &show,
           const std::string &target, const Meets &meets)
{
    Row row{scenario, name, show(r.offscreen), r.hasX ? show(r.x) : "", "", "", target, ""};
    if (!meets)
        return row;
    // Without an X display its place is taken by true, which leaves the verdict to the offscreen
    // runs.
    const std::optional<bool> results[] = {meets(r.offscreen), r.hasX ? meets(r.x) : std::optional<bool>(true)};
    row.verdict = "met";
    // "not measured" outranks "MISSED" in either order: it overwrites any verdict, whereas
    // "MISSED" replaces only "met".
    for (const auto &met : results)
        row.verdict = !met ? "not measured" : !*met && row.verdict == "met" ? "MISSED" : row.verdict;
    return row;
}

Row &against(Row &row, const std::string &theirs, double ours, double reference)
{
    row.reference = theirs;
    row.ratio = ratio(ours / reference);
    return row;
}

std::string checked(const std::vector<Results> &runs)
{
    return checks(runs) == "ok" ? "yes" : checks(runs);
}

Row checkRow(const Runs &r, const std::string &what)
{
    return figure(r, "", what, checked, "yes", [](const auto &runs) { return std::optional<bool>(checks(runs) == "ok"); });
}

Row checkRow(const std::vector<Results> &runs, const std::string &what)
{
    Runs r;
    // hasX stays false, so the second display's column is left empty and has no say in the
    // verdict.
    r.offscreen = runs;
    return checkRow(r, what);
}

}  // namespace bench
