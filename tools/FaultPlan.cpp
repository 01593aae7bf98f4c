/*
 * Turns a JSON list into rules and finds the fault for a request by walking them in list order.
 * Set builds and checks the new list aside, and takes the mutex only to swap it in once every rule
 * has passed. Take holds the same mutex for its whole walk, because it also advances the counters
 * in the rules.
 */
#include "FaultPlan.h"

#include <QJsonObject>
#include <QSet>

namespace {

// Accepts 3 and 3.0 but not 3.5, "3" or anything below min. JSON numbers are doubles, and the
// limit of 1e15 stays within the range where a double holds each whole number exactly. *out is
// written only on success.
bool WholeNumber(const QJsonValue& value, qint64 min, qint64* out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (d != double(qint64(d)) || d < double(min) || d > 1e15)
        return false;
    *out = qint64(d);
    return true;
}

} // namespace

bool FaultPlan::Set(const QJsonArray& list, QString* error)
{
    static const QSet<QString> known = {
        QStringLiteral("host"),  QStringLiteral("path"),   QStringLiteral("skip"),
        QStringLiteral("count"), QStringLiteral("status"), QStringLiteral("drop"),
        QStringLiteral("cut"),   QStringLiteral("stall"),  QStringLiteral("stallAt"),
        QStringLiteral("rate"),  QStringLiteral("whole"),
    };
    QVector<Rule> parsed;
    for (int i = 0; i < list.size(); ++i) {
        auto fail = [&](const QString& message) {
            *error = QStringLiteral("rule %1: %2").arg(i).arg(message);
            return false;
        };
        if (!list[i].isObject())
            return fail(QStringLiteral("not an object"));
        const QJsonObject o = list[i].toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!known.contains(it.key()))
                return fail(QStringLiteral("unknown key \"%1\"").arg(it.key()));
        Rule rule;
        qint64 n = 0;
        const QJsonValue host = o.value(QLatin1String("host"));
        if (host.isString() && host.toString() == QLatin1String("api"))
            rule.host = -1;
        else if (WholeNumber(host, 0, &n) && n < 100)
            rule.host = int(n);
        else if (!host.isUndefined())
            return fail(QStringLiteral("\"host\" must be \"api\" or a host number 0 to 99"));
        rule.path = o.value(QLatin1String("path")).toString();
        // An absent key gives the fallback, which may lie below min: "count" must be at least 1
        // when given, yet is -1 (no limit) when left out.
        auto number = [&](const char* key, qint64 min, qint64 fallback, qint64* out) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isUndefined()) {
                *out = fallback;
                return true;
            }
            return WholeNumber(v, min, out);
        };
        qint64 skip, count, status, cut, stall, stallAt, rate;
        if (!number("skip", 0, 0, &skip) || !number("count", 1, -1, &count)
            || !number("status", 100, 0, &status) || !number("cut", 0, -1, &cut)
            || !number("stall", 0, 0, &stall) || !number("stallAt", 0, 0, &stallAt)
            || !number("rate", 1, 0, &rate))
            return fail(QStringLiteral("a number is missing its whole, non-negative value"));
        if (status != 0 && status > 999)
            return fail(QStringLiteral("\"status\" must be 100 to 999"));
        rule.skip = int(skip);
        rule.count = int(count);
        rule.fault.status = int(status);
        rule.fault.drop = o.value(QLatin1String("drop")).toBool(false);
        rule.fault.cut = cut;
        rule.fault.stall = int(qMin<qint64>(stall, 600000));
        rule.fault.stallAt = stallAt;
        rule.fault.rate = rate;
        rule.fault.whole = o.value(QLatin1String("whole")).toBool(false);
        parsed.append(rule);
    }
    std::lock_guard<std::mutex> lock(mutex);
    rules = parsed;
    return true;
}

FaultPlan::Fault FaultPlan::Take(int host, const QString& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    Fault result;
    bool decided = false;
    for (Rule& rule : rules) {
        if (rule.host != -2 && rule.host != host)
            continue;
        if (!rule.path.isEmpty() && !path.contains(rule.path))
            continue;
        // Counted even when an earlier rule has already decided, so the walk does not stop at the
        // first hit. With skip 2 and count 3, requests 0 and 1 pass, 2 to 4 are faulted and later
        // ones pass again.
        const int index = rule.seen++;
        const bool applies
            = index >= rule.skip && (rule.count < 0 || index < rule.skip + rule.count);
        if (applies && !decided) {
            result = rule.fault;
            decided = true;
        }
    }
    return result;
}
