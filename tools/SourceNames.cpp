#include "SourceNames.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringView>

namespace {

bool IsDigit(QChar c)
{
    return c.isDigit() && c.digitValue() >= 0;
}

// The end of the run that starts at `from`: digits, or anything else up to the next digit.
int RunEnd(const QString& s, int from)
{
    const bool digits = IsDigit(s[from]);
    int end = from + 1;
    while (end < s.size() && IsDigit(s[end]) == digits)
        end++;
    return end;
}

// Two digit runs by value: leading zeros dropped, then the longer run is larger, then digit by
// digit. Negative, zero or positive.
int CompareNumbers(const QString& a, int ai, int ae, const QString& b, int bi, int be)
{
    while (ai < ae && a[ai].digitValue() == 0)
        ai++;
    while (bi < be && b[bi].digitValue() == 0)
        bi++;
    if (ae - ai != be - bi)
        return (ae - ai) < (be - bi) ? -1 : 1;
    for (; ai < ae; ai++, bi++)
        if (a[ai].digitValue() != b[bi].digitValue())
            return a[ai].digitValue() < b[bi].digitValue() ? -1 : 1;
    return 0;
}

// One collation for every publisher, whatever their language settings: a course's order must
// not depend on who made it.
const QCollator& Collator()
{
    static const QCollator collator = [] {
        QCollator c {QLocale(QLocale::English, QLocale::UnitedStates)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false); // digit runs never reach it
        c.compare(QStringLiteral("a"), QStringLiteral("b")); // sets it up now, not on first use
        return c;
    }();
    return collator;
}

} // namespace

bool SourceNames::Less(const QString& a, const QString& b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const int ei = RunEnd(a, i), ej = RunEnd(b, j);
        const bool da = IsDigit(a[i]), db = IsDigit(b[j]);
        int c;
        if (da != db)
            c = da ? -1 : 1; // numbers before words
        else if (da)
            c = CompareNumbers(a, i, ei, b, j, ej);
        else
            c = Collator().compare(QStringView(a).mid(i, ei - i), QStringView(b).mid(j, ej - j));
        if (c != 0)
            return c < 0;
        i = ei;
        j = ej;
    }
    if ((i < a.size()) != (j < b.size()))
        return j < b.size(); // a prefix first
    return a < b; // equal so far ("01" and "1", "A" and "a"): still one fixed order
}

QString SourceNames::Title(const QString& name, bool file)
{
    const QString base = file ? QFileInfo(name).completeBaseName() : name;
    // Numbers count as a prefix only when a separator (or nothing) follows: "3D Graphics"
    // keeps its name. \d and \s of every script ("۰۳ - مقدمه").
    static const QRegularExpression lead(
        QStringLiteral("^[\\s._\\-\\x{2013}\\x{2014}\\x{060C}\\x{06D4}]*(?:\\d+(?:[\\s._\\-"
                       "\\x{2013}\\x{2014}\\x{060C}\\x{06D4})\\]:#]+|$))*"),
        QRegularExpression::UseUnicodePropertiesOption);
    QString title = QString(base).remove(lead).trimmed();
    if (title.isEmpty())
        title = base.trimmed();
    return title.isEmpty() ? name : title;
}
