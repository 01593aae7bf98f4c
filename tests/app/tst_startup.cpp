// Start-up: the database failure path, the first-run language question, help address and
// text direction.
#include "app/Configs.h"
#include "app/Database.h"
#include "app/Globals.h"
#include "app/Startup.h"
#include "app/WDialog.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <functional>

namespace {
// Runs `act` on the modal dialog as soon as it is shown.
void OnModal(const std::function<void(WDialog*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* d = qobject_cast<WDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}
} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void unopenableDatabaseShowsRawKeysAndExits()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("zr5.db")));
        QVERIFY(!Startup::OpenDatabase(dir.filePath(QStringLiteral("zr5.db"))));
        QString message;
        QStringList buttons;
        OnModal([&](WDialog* d) {
            message = qobject_cast<QLabel*>(d->body)->text();
            QPushButton* close = nullptr;
            for (QPushButton* b : d->findChildren<QPushButton*>()) {
                buttons << b->text();
                if (b->text() == QLatin1String("Close APP"))
                    close = b;
            }
            if (close)
                close->click();
            else
                d->reject();
        });
        const int code = Startup::DatabaseFailure();
        QCOMPARE(code, int(QDialog::Rejected));
        // The reset (which keeps the damaged file beside a new one) and the close.
        QCOMPARE(buttons, (QStringList {QStringLiteral("Reset APP"), QStringLiteral("Close APP")}));
        QCOMPARE(message, QStringLiteral("<div><div>DbErr.</div></div>"));
        Database::Close();
    }

    void firstRunAsksWithFarsiPreselected()
    {
        TestDatabase db;
        QVERIFY(Startup::OpenDatabase(db.file()));
        QVERIFY(CONFS->plang.isEmpty());
        QStringList offered;
        QString current, title;
        OnModal([&](WDialog* d) {
            auto* list = d->findChild<QListWidget*>();
            for (int i = 0; i < list->count(); ++i)
                offered << list->item(i)->text();
            current = list->currentItem()->text();
            title = d->head->isVisible() ? d->head->text() : QString();
            list->setCurrentRow(0);
            d->findChild<QPushButton*>()->click();
        });
        Startup::AskLanguage();
        QCOMPARE(offered, (QStringList {QStringLiteral("English"), QStringLiteral("Farsi")}));
        QCOMPARE(current, QStringLiteral("Farsi"));
        QCOMPARE(title, QCoreApplication::applicationName() + QStringLiteral(" Language"));
        QCOMPARE(CONFS->plang, QStringLiteral("English"));
        QCOMPARE(TestDatabase::Scalar(QStringLiteral("SELECT val FROM configs WHERE key='plang'"))
                     .toByteArray(),
                 QByteArray("English"));
    }

    void escapeKeepsPreselectedLanguage()
    {
        TestDatabase db;
        QVERIFY(Startup::OpenDatabase(db.file()));
        OnModal([](WDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        Startup::AskLanguage();
        QCOMPARE(CONFS->plang, QStringLiteral("Farsi"));
    }

    void storedLanguageIsNeverAskedAgain()
    {
        TestDatabase db;
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("INSERT INTO configs VALUES ('plang', 'Klingon')")));
        QVERIFY(Startup::OpenDatabase(db.file()));
        bool asked = false;
        OnModal([&](WDialog* d) {
            asked = true;
            d->close();
        });
        Startup::AskLanguage();
        QCoreApplication::processEvents();
        QVERIFY(!asked);
        QCOMPARE(CONFS->plang, QStringLiteral("Klingon"));
    }

    void languagePathAndDirection_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ltr");
        QTest::newRow("Farsi") << "Farsi"
                               << "/fa" << false;
        QTest::newRow("English") << "English"
                                 << "/en" << true;
        // No translation resource: keys stay untranslated, so the direction is not "ltr".
        QTest::newRow("unknown") << "Klingon"
                                 << "/kl" << false;
    }

    void languagePathAndDirection()
    {
        QFETCH(QString, language);
        QFETCH(QString, path);
        QFETCH(bool, ltr);
        TestDatabase db;
        QVERIFY(Startup::OpenDatabase(db.file()));
        CONFS->Lang(language);
        QTranslator* translator = Startup::Translate();
        QVERIFY(domain.endsWith(path));
        QVERIFY(!domain.contains(QLatin1String("://")));
        QVERIFY(Web(QStringLiteral("/player/")).endsWith(path + QLatin1String("/player/")));
        QCOMPARE(CONFS->ltr, ltr);
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
