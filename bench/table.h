#pragma once
// The table the benchmark prints: what the scenarios' processes reported,
// gathered into figures, and the figures into rows.

#include "common.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Row {
    std::string scenario, figure, ours, x, reference, ratio, target, verdict;
};

// ---- figures as text --------------------------------------------------------

std::string fixed(double v, int decimals);
// A figure with its unit, or "-" when there is none.
std::string with(double v, int decimals, const std::string &unit);
// A ratio with two significant digits below 1, one decimal up to 10.
std::string ratio(double v);
// Thousands separated by commas.
std::string count(double v);
// Megabytes of 10^6 bytes, as the targets are given.
std::string mb(double kib);
std::string verdict(bool met, bool measured = true);
// Two figures of one unit: "a / b unit".
std::string both(double a, double b, int decimals, const std::string &unit);

// ---- what the runs reported -------------------------------------------------

// The first value of `key` as a number; NaN when there is none.
double number(const Results &r, const std::string &key);
// The first value of `key` of every run that has one.
std::vector<double> numbers(const std::vector<Results> &runs, const std::string &key);
// Every value of `key` of every run.
std::vector<double> allValues(const std::vector<Results> &runs, const std::string &key);
// "ok" when every run's check was; otherwise the first complaint.
std::string checks(const std::vector<Results> &runs);
// "yes" when every run's check was ok; otherwise the first complaint.
std::string checked(const std::vector<Results> &runs);
double med(const std::vector<Results> &runs, const std::string &key);
// The median of the runs' `key` and the worst (the largest) of them: "median / worst unit".
std::string medianAndWorst(const std::vector<Results> &runs, const std::string &key, int decimals,
                           const std::string &unit);
// Whether a figure meets its target; none when it was not measured.
std::optional<bool> reached(double figure, bool met);

// ---- rows of a window scenario ------------------------------------------------

// A window scenario's runs on each display, and its reference's runs.
struct Runs {
    std::vector<Results> offscreen, x, reference;
    bool hasX = false;
};

using Show = std::function<std::string(const std::vector<Results> &)>;
using Meets = std::function<std::optional<bool>(const std::vector<Results> &)>;

// A figure of a window scenario: `show` gives its text for one display's
// runs; `meets`, when given, whether they meet `target`, on every display.
Row figure(const Runs &r, const std::string &scenario, const std::string &name, const Show &show,
           const std::string &target = {}, const Meets &meets = {});
// The same figure for the reference's runs, with ours over theirs.
Row &against(Row &row, const std::string &theirs, double ours, double reference);
// Whether every run's check was ok, on every display; or of runs offscreen alone.
Row checkRow(const Runs &r, const std::string &what);
Row checkRow(const std::vector<Results> &runs, const std::string &what);

// ---- printing -------------------------------------------------------------------

void printTable(const std::vector<Row> &rows);
std::string cpuModel();

}  // namespace bench
