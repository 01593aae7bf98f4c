// The configuration record: defaults, loading with clamps and the boolean rule, storing.
#include "base/Configs.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

namespace {
// Checks how a configuration record reads and writes the configs table. Store puts raw bytes into
// the table without going through the record, so Load can be given out-of-range numbers,
// non-numeric text and unknown keys. The tests for Update and the setters go the other way: they
// write through the record, then read the table or load a second record. A TestDatabase is created
// before the first read or write in each test, because Store relies on the default SQL connection.
void Store(const QString& key, const QByteArray& val)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("REPLACE INTO configs (key, val) VALUES (?, ?)"));
    q.addBindValue(key);
    q.addBindValue(val);
    // QVERIFY returns from this helper alone: after a failed insert the test is marked as failed,
    // but its caller still runs on.
    QVERIFY(q.exec());
}
} // namespace

class ConfigsTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyTableGivesDefaults()
    {
        TestDatabase db;
        Configs c;
        c.Load();
        // Fields read with load() are unwrapped to a plain value first, since QCOMPARE needs the
        // same type on both sides.
        QCOMPARE(c.vgpu.load(), false);
        QCOMPARE(c.vhwd.load(), false);
        QCOMPARE(c.vlow.load(), false);
        QCOMPARE(c.ppause, false);
        QCOMPARE(c.pcont, true);
        QCOMPARE(c.pratea, false);
        QCOMPARE(c.ltr, false);
        QCOMPARE(c.prate.load(), 5);
        QCOMPARE(c.pgain.load(), 50);
        QCOMPARE(c.vquality.load(), 1);
        QCOMPARE(c.pcache.load(), 2);
        QCOMPARE(c.dlfrom, -1);
        QCOMPARE(c.dltill, 0);
        QCOMPARE(c.arate.load(), 0);
        QCOMPARE(c.amono.load(), 0);
        QCOMPARE(c.aamp.load(), 0);
        QCOMPARE(c.adevice, QStringLiteral("Default Output Device"));
        QCOMPARE(c.asample, QStringLiteral("Auto"));
        QVERIFY(c.plang.isEmpty());
    }

    void loadsStoredValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        // An empty text marks a row whose key must change no field.
        QTest::addColumn<QString>("loaded"); // the field's value as text

        // The range is 1 to 3: 7 comes down to 3 and 0 goes up to 1.
        QTest::newRow("vquality above range") << "vquality" << QByteArray("7") << "3";
        QTest::newRow("vquality zero") << "vquality" << QByteArray("0") << "1";
        QTest::newRow("vquality not a number") << "vquality" << QByteArray("abc") << "1";
        QTest::newRow("vquality in range") << "vquality" << QByteArray("2") << "2";
        // The default of pcache is 2, so the 1 expected here shows a clamp to the lower bound and
        // not a fall back to the default.
        QTest::newRow("pcache zero") << "pcache" << QByteArray("0") << "1";
        QTest::newRow("pcache above range") << "pcache" << QByteArray("500") << "100";
        QTest::newRow("pcache negative") << "pcache" << QByteArray("-4") << "1";
        // A number other than 0 counts as true, while 0 and text that is no number count as false.
        // QString::number turns the flags into "1" and "0".
        QTest::newRow("ppause two is true") << "ppause" << QByteArray("2") << "1";
        QTest::newRow("pcont zero is false") << "pcont" << QByteArray("0") << "0";
        QTest::newRow("vgpu word is false") << "vgpu" << QByteArray("yes") << "0";
        QTest::newRow("prate") << "prate" << QByteArray("12") << "12";
        // The whole text has to be a number: "1x" gives 0, neither its leading 1 nor the default
        // 5.
        QTest::newRow("prate garbage") << "prate" << QByteArray("1x") << "0";
        QTest::newRow("dlfrom") << "dlfrom" << QByteArray("22") << "22";
        QTest::newRow("plang utf-8") << "plang" << QByteArray("Farsi") << "Farsi";
        // Text is stored as UTF-8 bytes and must come back as the same characters.
        QTest::newRow("adevice non-latin")
            << "adevice" << QStringLiteral("بلندگو").toUtf8() << QStringLiteral("بلندگو");
        QTest::newRow("key case matters") << "VQUALITY" << QByteArray("3") << "";
        QTest::newRow("ver ignored") << "ver" << QByteArray("1") << "";
    }

    void loadsStoredValues()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QString, loaded);
        TestDatabase db;
        Store(key, stored);
        Configs c;
        c.Load();
        const QMap<QString, QString> fields = {
            {QStringLiteral("vquality"), QString::number(c.vquality)},
            {QStringLiteral("pcache"), QString::number(c.pcache)},
            {QStringLiteral("ppause"), QString::number(c.ppause)},
            {QStringLiteral("pcont"), QString::number(c.pcont)},
            {QStringLiteral("vgpu"), QString::number(c.vgpu)},
            {QStringLiteral("prate"), QString::number(c.prate)},
            {QStringLiteral("dlfrom"), QString::number(c.dlfrom)},
            {QStringLiteral("plang"), c.plang},
            {QStringLiteral("adevice"), c.adevice},
        };
        // The map has no entry for these keys, and its value() would return an empty string equal
        // to loaded. Comparing that would prove nothing, so real fields are checked against their
        // defaults.
        if (loaded.isEmpty()) {
            // Unknown keys leave every field at its default.
            QCOMPARE(c.vquality.load(), 1);
            QVERIFY(c.plang.isEmpty());
        } else {
            QCOMPARE(fields.value(key), loaded);
        }
    }

    void updateReplacesKey()
    {
        TestDatabase db;
        Configs c;
        QVERIFY(c.Update(QStringLiteral("pgain"), QByteArray("10")));
        c.Update(QStringLiteral("pgain"), 80);
        QCOMPARE(
            TestDatabase::Scalar(QStringLiteral("SELECT count(*) FROM configs WHERE key='pgain'"))
                .toInt(),
            1);
        // toByteArray gives the digits whether SQLite hands the value back as text or as an
        // integer.
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT val FROM configs WHERE key='pgain'"))
                     .toByteArray(),
                 QByteArray("80"));
        QCOMPARE(c.pgain.load(), 50); // storing does not touch the field
    }

    void settersAssignAndStore()
    {
        TestDatabase db;
        {
            // The writing record is gone before the second one loads, so the values compared below
            // must have come through the table.
            Configs c;
            c.Lang(QStringLiteral("English"));
            c.Quality(3);
            c.DlTill(24);
            c.Update(QStringLiteral("adevice"), QStringLiteral("null"));
            QCOMPARE(c.plang, QStringLiteral("English"));
            QCOMPARE(c.vquality.load(), 3);
            QCOMPARE(c.dltill, 24);
        }
        Configs reloaded;
        reloaded.Load();
        QCOMPARE(reloaded.plang, QStringLiteral("English"));
        QCOMPARE(reloaded.vquality.load(), 3);
        QCOMPARE(reloaded.dltill, 24);
        QCOMPARE(reloaded.adevice, QStringLiteral("null"));
    }

    void failingStoreIsSilent()
    {
        TestDatabase db(false); // no schema: the table is missing
        Configs c;
        QVERIFY(!c.Update(QStringLiteral("pgain"), QByteArray("1")));
        // The setter assigns its field even though the store behind it fails, so the choice still
        // holds for this record.
        c.Lang(QStringLiteral("Farsi"));
        QCOMPARE(c.plang, QStringLiteral("Farsi"));
    }
};

// Runs on a core application without a GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ConfigsTest)
#include "tst_configs.moc"
