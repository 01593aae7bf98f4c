// The player's key map over a real configuration record: which action a key press asks for
// (modifiers of unmodified keys ignored, a symbol's Shift not counted, the keypad's Enter as
// Return, a key bound with modifiers only with them), stored choices that are no key, and the
// course speeds and keys read back from the database.
#include "base/Configs.h"
#include "player/KeyMap.h"
#include "support/TestDatabase.h"

#include <QKeyEvent>
#include <QtTest>

// Each test runs against a fresh global CONFS, built on a test database by init and torn down by
// cleanup. The rows of find_data describe single key presses; find first stores three choices and
// then asks KeyMap::Find about a hand-made QKeyEvent, so the expected actions hold only with those
// choices in place. storedChoicesLoad writes through the global record and reads back through
// separate Configs objects. The metatype declaration lets KeyMap::Action travel through the test
// table as a column.
Q_DECLARE_METATYPE(KeyMap::Action)

class KeyMapTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;

private slots:
    void init()
    {
        // The database has to exist before Load reads from it. Qt Test calls init before each data
        // row, so no row sees another's bindings.
        db = std::make_unique<TestDatabase>();
        CONFS = new Configs;
        CONFS->Load();
    }

    void cleanup()
    {
        // Reverse order of init: the record goes while its database is still there.
        delete CONFS;
        CONFS = nullptr;
        db.reset();
    }

    void find_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<KeyMap::Action>("expected");
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << QString() << KeyMap::Back;
        QTest::newRow("Shift+Left still steps")
            << int(Qt::Key_Left) << int(Qt::ShiftModifier) << QString() << KeyMap::Back;
        QTest::newRow("keypad Enter is Return") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                                << QStringLiteral("\r") << KeyMap::FullScreen;
        QTest::newRow("Ctrl+K bound")
            << int(Qt::Key_K) << int(Qt::ControlModifier) << QString() << KeyMap::Captions;
        QTest::newRow("K alone is not Ctrl+K")
            << int(Qt::Key_K) << 0 << QStringLiteral("k") << KeyMap::None;
        // None, because find moves Captions to Ctrl+K; a rebound action no longer answers to its
        // former key.
        QTest::newRow("C left captions")
            << int(Qt::Key_C) << 0 << QStringLiteral("c") << KeyMap::None;
        QTest::newRow("Shift typing > is Ctrl+> bound, not >")
            << int(Qt::Key_Greater) << int(Qt::ShiftModifier) << QStringLiteral(">")
            << KeyMap::None;
        // Shift is dropped because it only produces the symbol, which leaves Ctrl+> and matches
        // the binding made in find.
        QTest::newRow("Ctrl+Shift+> (Shift only types the symbol)")
            << int(Qt::Key_Greater) << int(Qt::ShiftModifier | Qt::ControlModifier)
            << QStringLiteral(">") << KeyMap::ChapterNext;
        QTest::newRow("F1 is fixed, none of the map's")
            << int(Qt::Key_F1) << 0 << QString() << KeyMap::None;
        QTest::newRow("a stored text that is no key leaves the default")
            << int(Qt::Key_Period) << 0 << QStringLiteral(".") << KeyMap::NoteNext;
    }

    void find()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(KeyMap::Action, expected);
        QString refusal;
        QVERIFY(KeyMap::Set(KeyMap::Captions, QKeySequence(Qt::CTRL + Qt::Key_K), &refusal));
        QVERIFY(
            KeyMap::Set(KeyMap::ChapterNext, QKeySequence(Qt::CTRL + Qt::Key_Greater), &refusal));
        // Written straight to the record, since KeyMap::Set takes a key sequence and not free
        // text. NoteNext must then still answer to the full stop.
        QVERIFY(CONFS->SetKey(KeyMap::Name(KeyMap::NoteNext), QStringLiteral("no such key")));
        const QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(KeyMap::Find(&press), expected);
    }

    // What a record reads back from the file: the keys and the course speeds (clamped).
    void storedChoicesLoad()
    {
        QString refusal;
        QVERIFY(KeyMap::Set(KeyMap::RateReset, QKeySequence(Qt::ALT + Qt::Key_1), &refusal));
        CONFS->SetCourseRate("lid1", "cid1", 13);
        CONFS->SetCourseRate("lid2", "cid2", 0);
        // Stored as raw bytes under the course's key, bypassing SetCourseRate, so the limit has to
        // be applied on reading: 99 comes back as 35.
        QVERIFY(CONFS->Update(Configs::RateKey("lid3", "cid3"), QByteArray("99")));
        Configs again;
        again.Load();
        QCOMPARE(again.keys.value(KeyMap::Name(KeyMap::RateReset)), QStringLiteral("Alt+1"));
        QCOMPARE(again.CourseRate("lid1", "cid1"), 13);
        QCOMPARE(again.CourseRate("lid2", "cid2"), 0);
        QCOMPARE(again.CourseRate("lid3", "cid3"), 35);
        // Both ids make up the key: lid1 has a rate only with cid1. A course without one gives -1,
        // which keeps it apart from a stored 0.
        QCOMPARE(again.CourseRate("lid1", "cid2"), -1);
        QVERIFY(KeyMap::Reset());
        Configs reset;
        reset.Load();
        QVERIFY(reset.keys.isEmpty());
        QCOMPARE(KeyMap::Key(KeyMap::RateReset), KeyMap::Default(KeyMap::RateReset));
    }
};

QTEST_MAIN(KeyMapTest)
#include "tst_keymap.moc"
