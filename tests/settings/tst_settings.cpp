// The settings page over a real database: what each control shows from the stored record,
// what it stores when changed, the download window's hour boxes driving the download list,
// and the language and reset dialogs.
#include "app/Startup.h"
#include "base/Configs.h"
#include "base/Database.h"
#include "downloads/SDownloader.h"
#include "downloads/SDownloads.h"
#include "settings/SSettings.h"
#include "support/ServeProcess.h"
#include "support/TestCourse.h"
#include "widgets/BButton.h"
#include "widgets/MVideo.h"
#include "widgets/WDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// The stored text of a key, or a null value when the key has no row.
QVariant Stored(const QString& key)
{
    // A query made without a connection uses Qt's default one, so this reads the table directly
    // and not the record in memory. Tests can then tell a value that was written from one that is
    // merely held in CONFS.
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT val FROM configs WHERE key = ?"));
    query.addBindValue(key);
    // A failed query looks the same as a missing row: both give an invalid QVariant. Tests for
    // "nothing stored yet" therefore check isValid() and not for an empty text.
    if (!query.exec() || !query.next())
        return {};
    // Going through bytes to a QString gives callers one type to compare with, whatever type the
    // driver returns for the column.
    return QString::fromUtf8(query.value(0).toByteArray());
}

// The entries in the order the box shows them, so that comparing with an expected list checks the
// order as well.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

} // namespace

// Each test calls Build for a fresh database, download list and settings page, and QtTest runs
// cleanup after each test function and data row. CONFS is shared by the whole process, so Build
// loads it again from the new database. The slots run in the order they are declared, which the
// last test depends on.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    // The members are declared in the order they depend on each other. Destruction runs backwards,
    // so the page goes before the download list it was given, and the directory with the database
    // goes last.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SDownloads> downloads;
    std::unique_ptr<SSettings> page;

    // Stores the given keys, loads the record and builds both pages.
    void Build(const QList<QPair<QString, QString>>& stored = {})
    {
        dir = std::make_unique<QTemporaryDir>();
        const QString file = dir->filePath(QStringLiteral("zr5.db"));
        QVERIFY(Startup::OpenDatabase(file));
        // The rows have to be in the table before Load, and Load has to run before the pages are
        // built, because the tests expect the controls to start from these values.
        for (const auto& [key, value] : stored)
            CONFS->Update(key, value);
        CONFS->Load();
        // The download list comes first because the settings page takes a pointer to it and drives
        // it from the hour boxes.
        downloads = std::make_unique<SDownloads>();
        page = std::make_unique<SSettings>(downloads.get());
    }
    // Finds a control by its object name, which is the settings key it edits. A name that belongs
    // to a widget of another type also gives null, so T has to match the real control; the warning
    // says which key was asked for.
    template<typename T> T* Control(const QString& key)
    {
        T* control = page->findChild<T*>(key);
        if (!control)
            qWarning("no control %s", qPrintable(key));
        return control;
    }
    QComboBox* FromBox() { return Control<QComboBox>(QStringLiteral("dlfrom")); }
    QComboBox* TillBox() { return Control<QComboBox>(QStringLiteral("dltill")); }
    // Finds dialogs by parentage and not by visibility, so one that has been dismissed but not
    // deleted is still listed.
    QList<WDialog*> Dialogs() { return page->findChildren<WDialog*>(); }

private slots:
    void cleanup()
    {
        // Dialogs() returns a list of its own, so deleting the dialogs, which removes them from
        // the page's children, does not disturb the loop.
        for (WDialog* dialog : Dialogs())
            delete dialog;
        // The order matters: the page holds a pointer to the download list, the database is closed
        // once both are gone, and the directory is removed only after its database file is closed.
        page.reset();
        downloads.reset();
        Database::Close();
        dir.reset();
    }

    void windowOffWhenStoredOff()
    {
        // With no keys given, the record's defaults apply, and the default start hour is -1, which
        // the box shows as "Off".
        Build();
        QCOMPARE(FromBox()->currentText(), QStringLiteral("Off"));
        QCOMPARE(TillBox()->currentText(), QStringLiteral("Off"));
        QVERIFY(!TillBox()->isEnabled());
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
        // both widgets here, since the download page is not shown on screen.
        QVERIFY(!downloads->offLabel->isHidden());
        QVERIFY(downloads->pauseButton->isHidden());
        QCOMPARE(downloads->from, -1);
        QVERIFY(!downloads->timer.isActive());
        QCOMPARE(page->from, -1);
    }

    void storedWindowStartsScheduler()
    {
        // The stored end hour 5 is not later than the start hour 22. The end box offers only 23
        // and 24, so 5 cannot be selected and the first entry, 23, takes its place.
        Build({{"dlfrom", "22"}, {"dltill", "5"}});
        QCOMPARE(FromBox()->currentText(), QStringLiteral("22"));
        QCOMPARE(Items(TillBox()), (QStringList {"23", "24"}));
        QCOMPARE(TillBox()->currentText(), QStringLiteral("23"));
        QVERIFY(TillBox()->isEnabled());
        // The replacement is more than a display matter: 23 also goes into the record, the
        // database and the download list, so all of them agree on the window 22 to 23.
        QCOMPARE(CONFS->dltill, 23);
        QCOMPARE(Stored("dltill"), QVariant(QStringLiteral("23")));
        QCOMPARE(downloads->from, 22);
        QCOMPARE(downloads->till, 23);
        QVERIFY(downloads->timer.isActive());
        QVERIFY(downloads->offLabel->isHidden());
        QVERIFY(!downloads->pauseButton->isHidden());
    }

    void startHourOffersLaterEndHours_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("ends");
        QTest::addColumn<QString>("chosen");
        QStringList all;
        // The hour h sits at index h - 1, so all.mid(5) drops 1 to 5 and leaves 6 to 24, the end
        // hours for start 5. Start 0 keeps the whole list, and start 23 leaves only 24.
        for (int hour = 1; hour <= 24; ++hour)
            all.append(QString::number(hour));
        QTest::newRow("start 0") << "0" << all << "1";
        QTest::newRow("start 23") << "23" << QStringList {"24"} << "24";
        QTest::newRow("start 5") << "5" << QStringList(all.mid(5)) << "6";
    }

    void startHourOffersLaterEndHours()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, ends);
        QFETCH(QString, chosen);
        Build();
        // Build leaves the start box on "Off", so each row's hour is a real change and the box
        // signals it. The end box is then refilled and falls on its first entry, start + 1.
        FromBox()->setCurrentText(start);
        QCOMPARE(Items(TillBox()), ends);
        QCOMPARE(TillBox()->currentText(), chosen);
        QCOMPARE(Stored("dlfrom"), QVariant(start));
        QCOMPARE(Stored("dltill"), QVariant(chosen));
        QCOMPARE(downloads->from, start.toInt());
        QCOMPARE(downloads->till, chosen.toInt());

        // The end hour passes the remembered start hour on.
        TillBox()->setCurrentText(QStringLiteral("24"));
        // In the "start 23" row, 24 was chosen already and selecting it again changes nothing; the
        // checks still hold from the step before.
        QCOMPARE(CONFS->dltill, 24);
        QCOMPARE(Stored("dltill"), QVariant(QStringLiteral("24")));
        QCOMPARE(downloads->from, start.toInt());
        QCOMPARE(downloads->till, 24);
    }

    void switchingOffStopsRunningDownload()
    {
        // A slow transfer from the real server is under way when the window is switched off.
        ServeProcess server;
        // The served course has a directory of its own, apart from the one that holds the database
        // and receives the download.
        QTemporaryDir served;
        QVERIFY2(server.Start(served.path()), qPrintable(server.Errors()));
        TestCourse course(served.filePath(QStringLiteral("c1")));
        const QByteArray id = course.AddLesson(QStringLiteral("One"), 400000);
        QVERIFY(course.Write());
        // The limit is set before the download can begin, so that the transfer is still running
        // when the window is switched off.
        QVERIFY(server.SetFaults({QJsonObject {{"rate", 20000}}}));
        Build();
        QSqlQuery query;
        query.prepare(
            QStringLiteral("INSERT INTO courses (lid, cid, info, path) VALUES (?, ?, ?, ?)"));
        // The course row supplies what the download row does not carry: the access data and the
        // folder, here the test's own directory.
        query.addBindValue(course.lid);
        query.addBindValue(course.cid);
        query.addBindValue(QJsonDocument(QJsonObject {{"access", course.access}}).toJson());
        query.addBindValue(dir->path());
        QVERIFY(query.exec());
        query.prepare(QStringLiteral(
            "INSERT INTO downloads (lid, cid, mid, low, size, name) VALUES (?, ?, ?, 0, ?, ?)"));
        query.addBindValue(course.lid);
        query.addBindValue(course.cid);
        query.addBindValue(id);
        query.addBindValue(400000);
        query.addBindValue(QStringLiteral("One"));
        QVERIFY(query.exec());
        // Add receives the same values as the row just inserted, along with that row's id. The id
        // has to be read while the query still holds the result of the INSERT.
        downloads->Add(query.lastInsertId().toInt(), course.lid, course.cid, id, 0, 400000,
                       QStringLiteral("One"));
        // The address is joined with + because arg() would put the port in place of %1, which has
        // to remain in the text as a placeholder.
        downloads->contentHost = QStringLiteral("127.0.0.1:") + QString::number(server.Port())
            + QStringLiteral("/dl%1");
        // The fixed clock makes the test independent of the time of day. It has to be in place
        // before the start hour is chosen, since that choice is what opens the window.
        downloads->clock = [] { return QDateTime(QDate(2026, 3, 10), QTime(0, 30)); }; // in 0-1

        // Start 0 makes the end box fall on 1, and 00:30 lies between them, so the waiting
        // download starts without any further call.
        FromBox()->setCurrentText(QStringLiteral("0"));
        QTRY_VERIFY(downloads->worker->busy);
        const QStringList ends = Items(TillBox());
        FromBox()->setCurrentText(QStringLiteral("Off"));
        // The two flags change at different moments: running is cleared within the call that
        // switches the window off, while busy falls only later, once the event loop has run.
        QVERIFY(!downloads->worker->running);
        QTRY_VERIFY(!downloads->worker->busy);
        QVERIFY(!TillBox()->isEnabled());
        // Switching off disables the end box but leaves its entries alone; only choosing a start
        // hour refills it.
        QCOMPARE(Items(TillBox()), ends);
        // "Off" is stored as the number -1 and not as its text, the same value the download list
        // uses for having no window.
        QCOMPARE(Stored("dlfrom"), QVariant(QStringLiteral("-1")));
        QCOMPARE(CONFS->dlfrom, -1);
        QCOMPARE(downloads->from, -1);
        QVERIFY(!downloads->inWindow);
        QVERIFY(!downloads->timer.isActive());
        QVERIFY(!downloads->offLabel->isHidden());
        QVERIFY(downloads->pauseButton->isHidden());
    }

    void vanishedAudioDeviceKeepsStoredName()
    {
        Build({{"adevice", "A Device That Was Unplugged"}});
        QComboBox* device = Control<QComboBox>(QStringLiteral("adevice"));
        // A stored name that is not in the list leaves the box on entry 0. Showing that entry must
        // not store it, or the chosen device would be forgotten as soon as the page was built
        // while it was unplugged.
        QCOMPARE(device->currentIndex(), 0);
        QCOMPARE(device->currentText(), QStringLiteral("Default Output Device"));
        QCOMPARE(CONFS->adevice, QStringLiteral("A Device That Was Unplugged"));
        QCOMPARE(Stored("adevice"), QVariant(QStringLiteral("A Device That Was Unplugged")));
    }

    // A drag stores the buffer size when the mouse lets go, not at every value on the way; a
    // keyboard step (the settings page is usable without a pointer) stores at once, as the
    // label already shows it.
    void bufferStoresOnReleaseOrKeyboardStep()
    {
        Build();
        auto* slider = Control<QSlider>(QStringLiteral("pcache"));
        QCOMPARE(slider->minimum(), 1);
        QCOMPARE(slider->maximum(), 99);
        QCOMPARE(slider->value(), 2);
        // The slider's caption is the label paired with it in the form layout, so it is reached
        // through the layout. If the content had another kind of layout, the cast would give null.
        auto* label = qobject_cast<QLabel*>(
            qobject_cast<QFormLayout*>(page->content->layout())->labelForField(slider));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Buffer 2MB"));
        // Marks the slider as held, as a mouse press does. Position changes made from here on
        // count as dragging until it is released.
        slider->setSliderDown(true);
        slider->setSliderPosition(30); // dragging
        QCOMPARE(label->text(), QStringLiteral("Buffer 30MB"));
        // No row exists yet, so the 30 passed on the way was not written; the record also still
        // holds the default 2 while the label already shows 30.
        QVERIFY(!Stored("pcache").isValid());
        QCOMPARE(CONFS->pcache.load(), 2);
        slider->setSliderPosition(40);
        // Letting go makes the slider emit sliderReleased. The value stored is the one it rests
        // on, 40, and not the 30 it passed.
        slider->setSliderDown(false); // the mouse lets go
        QCOMPARE(label->text(), QStringLiteral("Buffer 40MB"));
        QCOMPARE(CONFS->pcache.load(), 40);
        QCOMPARE(Stored("pcache"), QVariant(QStringLiteral("40")));
        // The slider is not held now, so no release will follow; the step from 40 to 41 has to be
        // stored by the value change itself.
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd); // the keyboard's way
        QCOMPARE(label->text(), QStringLiteral("Buffer 41MB"));
        QCOMPARE(CONFS->pcache.load(), 41);
        QCOMPARE(Stored("pcache"), QVariant(QStringLiteral("41")));
    }

    void languageStoredAtOnceAppliedAtRestart()
    {
        Build({{"plang", "English"}});
        QComboBox* language = Control<QComboBox>(QStringLiteral("plang"));
        QCOMPARE(language->currentText(), QStringLiteral("English"));
        // Selecting the stored language while the page is built must not count as a change, or the
        // dialog would open every time.
        QVERIFY(Dialogs().isEmpty());
        const QString title = page->title->text();
        language->setCurrentText(QStringLiteral("Farsi"));
        QCOMPARE(CONFS->plang, QStringLiteral("Farsi"));
        QCOMPARE(Stored("plang"), QVariant(QStringLiteral("Farsi")));
        QCOMPARE(Dialogs().size(), 1);
        WDialog* dialog = Dialogs().first();
        QVERIFY(dialog->isVisible());
        // The button is picked by its text, so the test does not depend on the order of the
        // dialog's buttons.
        QPushButton* later = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Later"))
                later = button;
        QVERIFY(later);
        later->click();
        QVERIFY(!dialog->isVisible());
        // Farsi is written from right to left, so a language applied at once would show in the
        // layout direction as well as in the title.
        QCOMPARE(page->title->text(), title);
        QCOMPARE(page->layoutDirection(), Qt::LeftToRight);
    }

    void resetAsksFirst()
    {
        Build();
        auto* reset = Control<QPushButton>(QStringLiteral("reset"));
        reset->click();
        QCOMPARE(Dialogs().size(), 1);
        WDialog* dialog = Dialogs().first();
        QStringList buttons;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            buttons.append(button->text());
        // This check also guards the click below: findChildren lists the buttons in the order they
        // were added, so first() is "Cancel" only while this order holds.
        QCOMPARE(buttons, (QStringList {"Cancel", "Reset DB"}));
        dialog->findChildren<QPushButton*>().first()->click();
        QVERIFY(QFile::exists(dir->filePath(QStringLiteral("zr5.db"))));
    }

    void controlsStoreTheirKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("choice"); // a combo's text, or "click" for a check box
        QTest::addColumn<QString>("stored");
        // The check box rows start from defaults with no row stored, so the one click stores the
        // opposite of the default: "0" for pcont, which starts switched on, and "1" for the
        // others, which start off.
        QTest::newRow("pcont") << "pcont"
                               << "click"
                               << "0";
        QTest::newRow("ppause") << "ppause"
                                << "click"
                                << "1";
        QTest::newRow("vlow") << "vlow"
                              << "click"
                              << "1";
        QTest::newRow("vgpu") << "vgpu"
                              << "click"
                              << "1";
        QTest::newRow("amono") << "amono"
                               << "click"
                               << "1";
        QTest::newRow("aamp") << "aamp"
                              << "click"
                              << "1";
        QTest::newRow("asample") << "asample"
                                 << "Int16"
                                 << "Int16";
        // The page is built with 8000, so 44100 is a change; choosing the current entry again
        // would send no signal and store nothing.
        QTest::newRow("arate 44100") << "arate"
                                     << "44100"
                                     << "44100";
        QTest::newRow("adevice default") << "adevice"
                                         << "Default Output Device"
                                         << "Default Output Device";
    }

    void controlsStoreTheirKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, choice);
        QFETCH(QString, stored);
        // adevice starts elsewhere so that choosing the default entry is a change.
        Build({{"arate", "8000"}, {"adevice", "Gone"}});
        QCOMPARE(Control<QComboBox>(QStringLiteral("arate"))->currentText(),
                 QStringLiteral("8000"));
        // "Gone" is stored but not listed, so the box already stands on the default entry and
        // choosing that would change nothing. Adding "Gone" and selecting it first moves the box
        // away.
        if (key == QLatin1String("adevice")) {
            auto* box = Control<QComboBox>(key);
            box->addItem(QStringLiteral("Gone")); // pretend the device came back, then choose
            box->setCurrentText(QStringLiteral("Gone"));
        }
        if (choice == QLatin1String("click")) {
            auto* box = Control<QCheckBox>(key);
            // With no row beforehand, the row found after the click can only come from the click.
            QVERIFY(!Stored(key).isValid());
            box->click();
        } else {
            Control<QComboBox>(key)->setCurrentText(choice);
        }
        QCOMPARE(Stored(key), QVariant(stored));
        // A second record loaded from the same database shows that the stored text reads back as
        // the same value, independently of what CONFS holds in memory.
        Configs fresh;
        fresh.Load();
        // Every field is turned into text under its key, so one test body serves all the rows; a
        // flag becomes "0" or "1". A key left out here would look up an empty text and fail the
        // comparison.
        const QMap<QString, QString> loaded {{"pcont", QString::number(fresh.pcont)},
                                             {"ppause", QString::number(fresh.ppause)},
                                             {"vlow", QString::number(fresh.vlow)},
                                             {"vgpu", QString::number(fresh.vgpu)},
                                             {"amono", QString::number(fresh.amono)},
                                             {"aamp", QString::number(fresh.aamp)},
                                             {"asample", fresh.asample},
                                             {"arate", QString::number(fresh.arate)},
                                             {"adevice", fresh.adevice}};
        QCOMPARE(loaded.value(key), stored);
        // The record in memory follows at once.
        const QMap<QString, QString> live {{"pcont", QString::number(CONFS->pcont)},
                                           {"ppause", QString::number(CONFS->ppause)},
                                           {"vlow", QString::number(CONFS->vlow)},
                                           {"vgpu", QString::number(CONFS->vgpu)},
                                           {"amono", QString::number(CONFS->amono)},
                                           {"aamp", QString::number(CONFS->aamp)},
                                           {"asample", CONFS->asample},
                                           {"arate", QString::number(CONFS->arate)},
                                           {"adevice", CONFS->adevice}};
        QCOMPARE(live.value(key), stored);
    }

    void autoRateStoresZero()
    {
        // Starting from 8000 makes "Auto" a change. It is stored as the number 0, not as the word
        // shown in the box.
        Build({{"arate", "8000"}});
        Control<QComboBox>(QStringLiteral("arate"))->setCurrentText(QStringLiteral("Auto"));
        QCOMPARE(CONFS->arate.load(), 0);
        QCOMPARE(Stored("arate"), QVariant(QStringLiteral("0")));
    }

    void qualityButtons()
    {
        Build({{"vquality", "2"}});
        // The key names the widget around the buttons, not the buttons themselves. They count from
        // 0 and the stored quality from 1, so a stored 2 checks buttons[1], and clicking
        // buttons[2] stores 3.
        const QList<QRadioButton*> buttons
            = Control<QWidget>(QStringLiteral("vquality"))->findChildren<QRadioButton*>();
        QCOMPARE(buttons.size(), 3);
        QVERIFY(buttons[1]->isChecked());
        buttons[2]->click();
        QCOMPARE(CONFS->vquality.load(), 3);
        QCOMPARE(Stored("vquality"), QVariant(QStringLiteral("3")));
        buttons[2]->click(); // already checked: stays
        QCOMPARE(Stored("vquality"), QVariant(QStringLiteral("3")));
    }

    // The caption controls show the stored values, store a change and announce it (a playing
    // lesson takes the style at once); the language setting is a plain check box.
    void captionStyle()
    {
        // These boxes work with the index of the entry: size 2 is the third of four, and
        // background 0 the first of three. Colour 9 is beyond the list and ends on index 3.
        Build({{"capsize", "2"}, {"capbg", "0"}, {"capcolor", "9"}, {"capauto", "1"}});
        auto* size = Control<QComboBox>(QStringLiteral("capsize"));
        auto* background = Control<QComboBox>(QStringLiteral("capbg"));
        auto* color = Control<QComboBox>(QStringLiteral("capcolor"));
        QCOMPARE(size->count(), 4);
        QCOMPARE(background->count(), 3);
        QCOMPARE(size->currentIndex(), 2);
        QCOMPARE(background->currentIndex(), 0);
        QCOMPARE(color->currentIndex(), 3); // an unknown colour is clamped
        QVERIFY(Control<QCheckBox>(QStringLiteral("capauto"))->isChecked());
        // The spy is created after the page is built, so it counts only the change made below.
        QSignalSpy changed(page.get(), &SSettings::CaptionsChanged);
        background->setCurrentIndex(2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(CONFS->capbg, 2);
        QCOMPARE(Stored("capbg"), QVariant(QStringLiteral("2")));
        Control<QCheckBox>(QStringLiteral("capauto"))->click();
        QVERIFY(!CONFS->capauto);
        QCOMPARE(Stored("capauto"), QVariant(QStringLiteral("0")));
    }

    void sectionHeadingsLineUpWithTheRows()
    {
        // The style sheet belongs to the whole application, so it is taken off again at the end to
        // keep it from changing the tests that follow.
        qApp->setStyleSheet(Startup::StyleSheet()); // the heading's rule is a style sheet frame
        Build();
        const QList<QLabel*> headings = page->findChildren<QLabel*>(QStringLiteral("sect"));
        QCOMPARE(headings.size(), 7);
        for (QLabel* heading : headings) {
            // The page is not shown, so its widgets may not have been styled yet. Without this
            // call the frame width could be read before the style sheet's rule has taken effect.
            heading->ensurePolished();
            QVERIFY(heading->frameWidth() > 0);
            QCOMPARE(heading->indent(), 0); // a framed label indents its text unless told not to
        }
        qApp->setStyleSheet(QString());
    }

    void buildingChangesNothing()
    {
        // Filling the controls can send the same signals as a user's change. If a control stored
        // what it shows while being built, a key not listed here, such as vgpu, would add a sixth
        // row to the count.
        Build({{"plang", "English"}, {"asample", "Float"}, {"arate", "48000"}, {"vquality", "1"}});
        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM configs")));
        QVERIFY(query.next());
        // ver, plang, asample, arate, vquality: nothing added.
        QCOMPARE(query.value(0).toInt(), 5);
        QCOMPARE(Control<QComboBox>(QStringLiteral("asample"))->currentText(),
                 QStringLiteral("Float"));
        QCOMPARE(Control<QComboBox>(QStringLiteral("arate"))->currentText(),
                 QStringLiteral("48000"));
        QVERIFY(Dialogs().isEmpty());
    }

    // Last: it marks the process as one started without OpenGL, as the player does when it
    // starts with the software surface. Switched on then, the OpenGL surface applies from the
    // next start, and the page says so; switched off, the note goes.
    void gpuSurfaceNoteWithoutOpenGL()
    {
        Build();
        QLabel* note = page->findChild<QLabel*>(QStringLiteral("vgpunote"));
        QVERIFY(note);
        auto* box = Control<QCheckBox>(QStringLiteral("vgpu"));
        box->click();
        QVERIFY(CONFS->vgpu);
        QVERIFY(note->isHidden()); // OpenGL is loaded in this process: it applies at once
        // Switches the box off before the process is marked, so that the next click switches it on
        // and is the one that brings up the note.
        box->click();
        MVideo::WithoutOpenGL();
        box->click();
        QVERIFY(!note->isHidden());
        QCOMPARE(Stored("vgpu"), QVariant(QStringLiteral("1")));
        box->click();
        QVERIFY(note->isHidden());
        // This replaces the page, and the note and box pointers above belonged to the old one, so
        // the label is looked up again.
        Build({{"vgpu", "1"}}); // a page built with it on, in such a process
        QVERIFY(!page->findChild<QLabel*>(QStringLiteral("vgpunote"))->isHidden());
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because a class with Q_OBJECT that is defined in a .cpp file needs its generated code in the
// same file.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
