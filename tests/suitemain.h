#pragma once
// The main() of a suite whose program also plays child roles for its own
// tests (support::Child::inRole).

#include "support/child.h"

#include <QApplication>
#include <QTest>

#include <span>

namespace support {

// Runs the child role that the first argument asks for, if any of `roles`;
// otherwise the suite's tests, as QTEST_MAIN does (Suite::initMain first,
// when it has one).
template <class Suite>
int RunSuite(int argc, char **argv, std::span<const ChildRole> roles)
{
    if (int status; RunChildRole(argc, argv, roles, status))
        return status;
    if constexpr (requires { Suite::initMain(); })
        Suite::initMain();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    Suite suite;
    return QTest::qExec(&suite, argc, argv);
}

}  // namespace support
