#pragma once
// The find bar's options (Match case, Regular expression) kept between
// runs: QSettings "find/matchCase" and "find/regularExpression". The
// filters (one socket, only matching lines) are not: a log that opens
// narrowed would hide lines from whoever forgot the filter.

class FindBar;

// Puts back the options kept (none checked at first) and keeps them as the
// operator changes them. Window's thread.
void RememberFindOptions(FindBar &bar);
