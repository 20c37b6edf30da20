#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace testing_support {

// A test can run part of itself in a separate process: the test program
// started again with "--child-role=" + a name plays the role registered under
// that name instead of running the tests, and exits with what the role returns.
using ChildRole = std::function<int(const QStringList &arguments)>;

// Meant for a namespace-scope initializer in the test's own file; returns true.
bool registerChildRole(const QString &name, ChildRole role);

// Called by main() once the application object exists: the exit code of the
// role the command line asks for, or nothing when it asks for none.
std::optional<int> playChildRoleIfAsked(const QStringList &commandLine);

// Starts this test program playing `name` with `arguments`; its standard
// output is read through the returned process, its standard error passes
// through. The process is killed if still running when it is destroyed.
std::unique_ptr<QProcess> startChildRole(const QString &name, const QStringList &arguments);

} // namespace testing_support
