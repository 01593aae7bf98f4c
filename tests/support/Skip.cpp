/*
 * Counts the skips of a test executable and turns them into its exit code, and decides from the
 * environment whether a skip is allowed at all.
 */
#include "Skip.h"

#include <QStringList>

namespace {

int skips = 0;

} // namespace

namespace Skips {

QString Name(Precondition precondition)
{
    switch (precondition) {
    case Precondition::ServerPort:
        return QStringLiteral("port");
    case Precondition::Namespaces:
        return QStringLiteral("namespaces");
    case Precondition::OutsideAddress:
        return QStringLiteral("address");
    }
    Q_UNREACHABLE();
}

// Names are trimmed, so "port, address" lists both; an unset variable lists nothing.
bool Provided(Precondition precondition)
{
    const QStringList listed = QString::fromLocal8Bit(qgetenv("QUILLON_TESTS_REQUIRE"))
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& name : listed)
        if (name.trimmed() == Name(precondition))
            return true;
    return false;
}

QString Refusal(Precondition precondition, const QString& reason)
{
    return QStringLiteral("%1, though QUILLON_TESTS_REQUIRE says \"%2\" is provided")
        .arg(reason, Name(precondition));
}

void Record()
{
    ++skips;
}

// Failures win over skips: 3 failures and 1 skip give 3. Exactly 77 failures give 78, so they
// cannot read as a skip; 0 failures and 2 skips give 77.
int ExitCode(int failures)
{
    if (failures != 0)
        return failures == SkipExitCode ? SkipExitCode + 1 : failures;
    return skips > 0 ? SkipExitCode : 0;
}

} // namespace Skips
