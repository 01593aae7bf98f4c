/*
 * Holds the settings in memory and writes changes to rows of the configs table. Load replaces the
 * built-in defaults with the rows it finds; the setters change a field or hash and store the row
 * through Update. Load, Update and ResetKeys share one query object, so each finishes it before
 * the next use. Per-course values and the learner's keys live in the same table under prefixed
 * keys. The default database connection must be open before a Configs is made.
 */
#include "Configs.h"

#include "Database.h"
#include "Globals.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QVariant>

Configs* CONFS = nullptr;

Configs::Configs()
    : query(QSqlDatabase::database())
{
}

void Configs::Load()
{
    if (!query.exec(QStringLiteral("SELECT * FROM configs")))
        return;
    auto flag = [](const QVariant& v) { return v.toInt() != 0; };
    while (query.next()) {
        // Columns are taken by position, so the table must keep key first and val second.
        const QString key = query.value(0).toString();
        const QVariant val = query.value(1);
        // Stored values are text bytes: QVariant::toInt parses them, anything else is 0.
        const QVariant text = QString::fromUtf8(val.toByteArray());
        // Bounded numbers are pulled to the nearest limit: for vquality "7" gives 3, and "abc"
        // parses as 0 and gives 1. A "key:" row loses its prefix in the hash, while "cap:" and
        // "rate:" rows keep theirs, because CaptionKey and RateKey build their lookups with it.
        if (key == QLatin1String("vgpu"))
            vgpu = flag(text);
        else if (key == QLatin1String("vhwd"))
            vhwd = flag(text);
        else if (key == QLatin1String("vlow"))
            vlow = flag(text);
        else if (key == QLatin1String("ppause"))
            ppause = flag(text);
        else if (key == QLatin1String("pcont"))
            pcont = flag(text);
        else if (key == QLatin1String("pratea"))
            pratea = flag(text);
        else if (key == QLatin1String("pskip"))
            pskip = flag(text);
        else if (key == QLatin1String("pskipseen"))
            pskipseen = flag(text);
        else if (key == QLatin1String("alevel"))
            alevel = flag(text);
        else if (key == QLatin1String("prate"))
            prate = text.toInt();
        else if (key == QLatin1String("pgain"))
            pgain = text.toInt();
        else if (key == QLatin1String("vquality"))
            vquality = qBound(1, text.toInt(), 3);
        else if (key == QLatin1String("pcache"))
            pcache = qBound(1, text.toInt(), 100);
        else if (key == QLatin1String("dlfrom"))
            dlfrom = text.toInt();
        else if (key == QLatin1String("dltill"))
            dltill = text.toInt();
        else if (key == QLatin1String("arate"))
            arate = text.toInt();
        else if (key == QLatin1String("amono"))
            amono = text.toInt();
        else if (key == QLatin1String("aamp"))
            aamp = text.toInt();
        else if (key == QLatin1String("adevice"))
            adevice = text.toString();
        else if (key == QLatin1String("asample"))
            asample = text.toString();
        else if (key == QLatin1String("plang"))
            plang = text.toString();
        else if (key == QLatin1String("capauto"))
            capauto = flag(text);
        else if (key == QLatin1String("capsize"))
            capsize = qBound(0, text.toInt(), 3);
        else if (key == QLatin1String("capbg"))
            capbg = qBound(0, text.toInt(), 2);
        else if (key == QLatin1String("capcolor"))
            capcolor = qBound(0, text.toInt(), 3);
        else if (key.startsWith(QLatin1String("cap:")))
            captionChoices.insert(key, text.toString());
        else if (key.startsWith(QLatin1String("rate:")))
            courseRates.insert(key, qBound(0, text.toInt(), 35));
        else if (key.startsWith(QLatin1String("key:")))
            keys.insert(key.mid(4), text.toString());
    }
    query.finish();
}

bool Configs::Update(const QString& key, const QByteArray& value)
{
    // key is the primary key, so REPLACE overwrites an existing row or adds a missing one. The
    // value is bound as bytes, the form Load reads back.
    query.prepare(QStringLiteral("REPLACE INTO configs (key, val) VALUES (?, ?)"));
    query.addBindValue(key);
    query.addBindValue(value);
    const bool ok = query.exec();
    query.finish();
    return ok;
}

void Configs::Update(const QString& key, const QString& value)
{
    Update(key, value.toLocal8Bit());
}

void Configs::Update(const QString& key, int value)
{
    // Written as decimal text: 12 is stored as "12", which Load parses.
    Update(key, QByteArray::number(value));
}

QString Configs::CaptionKey(const QByteArray& lid, const QByteArray& cid)
{
    // With the lid bytes 01 ab and the cid byte ff the key is "cap:01abff".
    return QLatin1String("cap:") + QString::fromLatin1(lid.toHex() + cid.toHex());
}

QString Configs::CaptionChoice(const QByteArray& lid, const QByteArray& cid) const
{
    return captionChoices.value(CaptionKey(lid, cid));
}

void Configs::SetCaptionChoice(const QByteArray& lid, const QByteArray& cid, const QString& choice)
{
    const QString key = CaptionKey(lid, cid);
    captionChoices.insert(key, choice);
    Update(key, choice.toUtf8());
}

QString Configs::RateKey(const QByteArray& lid, const QByteArray& cid)
{
    return QLatin1String("rate:") + QString::fromLatin1(lid.toHex() + cid.toHex());
}

int Configs::CourseRate(const QByteArray& lid, const QByteArray& cid) const
{
    return courseRates.value(RateKey(lid, cid), -1);
}

void Configs::SetCourseRate(const QByteArray& lid, const QByteArray& cid, int step)
{
    const QString key = RateKey(lid, cid);
    // A course without a step reads as -1, so its first step, say 12, is written, and the same 12
    // again is not.
    if (courseRates.value(key, -1) == step)
        return; // a drag over the slider writes each new step once
    courseRates.insert(key, step);
    Update(key, step);
}

bool Configs::SetKey(const QString& action, const QString& portable)
{
    // The row is written first and the hash follows only on success, so a failed write leaves the
    // key in force unchanged.
    if (!Update(QLatin1String("key:") + action, portable.toUtf8()))
        return false;
    keys.insert(action, portable);
    return true;
}

bool Configs::ResetKeys()
{
    // The prefix limits the delete to key bindings; the other settings in the table stay.
    const bool ok = query.exec(QStringLiteral("DELETE FROM configs WHERE key LIKE 'key:%'"));
    query.finish();
    if (ok)
        keys.clear();
    return ok;
}

void Configs::Lang(QString language)
{
    plang = std::move(language);
    Update(QStringLiteral("plang"), plang);
}

void Configs::Quality(int quality)
{
    vquality = quality;
    Update(QStringLiteral("vquality"), quality);
}

void Configs::DlTill(int hour)
{
    dltill = hour;
    Update(QStringLiteral("dltill"), hour);
}

void Configs::Reset(const QString& aside)
{
    // Asked before Close, which drops the connection that knows the path; afterwards CurrentFile
    // could only answer with the default one.
    const QString file = Database::CurrentFile();
    Database::Close();
    // The old file stays beside the new one: a reset never destroys the learner's data.
    Database::SetAside(file, aside);
    // Comes after the rename, so that the new instance does not open the old file.
    Restart();
    QCoreApplication::quit();
}
