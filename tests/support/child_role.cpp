/*
 * Lets the test program start itself again as a helper process. Roles are registered by name, the
 * parent puts the name in the first argument, and the child looks it up there and runs it with the
 * arguments that follow.
 */
#include "support/child_role.h"

#include <QCoreApplication>
#include <QHash>

#include <cstdio>

namespace testing_support {

namespace {

const QString kRoleOption = QStringLiteral("--child-role=");

QHash<QString, ChildRole> &roles()
{
    // A function-local static is built on first use, so namespace-scope initializers in other
    // files can register roles in whatever order they run.
    static QHash<QString, ChildRole> registered;
    return registered;
}

} // namespace

bool registerChildRole(const QString &name, ChildRole role)
{
    roles().insert(name, std::move(role));
    return true;
}

std::optional<int> playChildRoleIfAsked(const QStringList &commandLine)
{
    if (commandLine.size() < 2 || !commandLine.at(1).startsWith(kRoleOption))
        return std::nullopt;
    const QString name = commandLine.at(1).mid(kRoleOption.size());
    const auto role = roles().constFind(name);
    if (role == roles().constEnd()) {
        std::fprintf(stderr, "no child role named %s\n", qPrintable(name));
        // Returning an exit code rather than nothing keeps a child with a mistyped role from
        // running the whole test suite.
        return 2;
    }
    return (*role)(commandLine.mid(2));
}

std::unique_ptr<QProcess> startChildRole(const QString &name, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), QStringList{kRoleOption + name} + arguments);
    return process;
}

} // namespace testing_support
