// The search pane: the busy ring while typing, one search 1.5 s after the last key, and the
// close button.
#include "base/Configs.h"
#include "library/WSPane.h"
#include "player/WLoad.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

namespace {

class CountingPane : public WSPane
{
public:
    void Search(const QString& text) override
    {
        searches << text;
        times << clock.elapsed();
    }
    QStringList searches;
    QList<qint64> times;
    QElapsedTimer clock;
};

QPushButton* ButtonWithTip(QWidget* pane, const QString& tip)
{
    for (auto* button : pane->findChildren<QPushButton*>())
        if (button->toolTip() == tip)
            return button;
    return nullptr;
}

} // namespace

class PaneTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CONFS = new Configs; }

    void typingRunsOneSearchAfterTheLastKey()
    {
        CountingPane pane;
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.searchBar->isHidden());
        ButtonWithTip(&pane, QStringLiteral("Search"))->click();
        QVERIFY(!pane.searchBar->isHidden());
        QVERIFY(pane.headerRow->isHidden());

        pane.clock.start();
        qint64 lastChange = 0;
        connect(pane.searchEdit, &QLineEdit::textChanged, this,
                [&] { lastChange = pane.clock.elapsed(); });
        QTest::keyClicks(pane.searchEdit, QStringLiteral("AbC"), Qt::NoModifier, 100);
        QVERIFY(pane.scroll->isHidden());
        QVERIFY(!pane.loader->isHidden());
        QTest::qWait(1000);
        QVERIFY(pane.searches.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(pane.searches.size(), 1, 3000);
        QCOMPARE(pane.searches[0], QStringLiteral("abc")); // lower case
        // Counted from the last change; a coarse timer may fire up to 5% early.
        QVERIFY2(pane.times[0] - lastChange >= 1425,
                 qPrintable(QString::number(pane.times[0] - lastChange)));
        QVERIFY(!pane.scroll->isHidden());
        QVERIFY(pane.loader->isHidden());
        QTest::qWait(1700);
        QCOMPARE(pane.searches.size(), 1);
    }

    void closingWithTextSearchesAgainAfterTheDelay()
    {
        CountingPane pane;
        pane.clock.start();
        pane.searchEdit->setText(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(pane.searches.size(), 1, 3000);
        ButtonWithTip(&pane, QStringLiteral("Search"))->click();
        ButtonWithTip(&pane, QStringLiteral("Close Search"))->click();
        QCOMPARE(pane.searches.size(), 2); // the close button's own empty search
        QCOMPARE(pane.searches[1], QString());
        QVERIFY(pane.searchBar->isHidden());
        QVERIFY(!pane.headerRow->isHidden());
        QVERIFY(pane.scroll->isHidden()); // emptying the box is a change: busy again
        QTRY_COMPARE_WITH_TIMEOUT(pane.searches.size(), 3, 3000);
        QCOMPARE(pane.searches[2], QString());
        QVERIFY(!pane.scroll->isHidden());
    }

    void closingAnEmptyBoxShowsAllAtOnce()
    {
        CountingPane pane;
        ButtonWithTip(&pane, QStringLiteral("Search"))->click();
        ButtonWithTip(&pane, QStringLiteral("Close Search"))->click();
        QCOMPARE(pane.searches, QStringList {QString()});
        QVERIFY(!pane.scroll->isHidden());
        QVERIFY(pane.loader->isHidden());
        QVERIFY(!pane.delay.isActive());
    }
};

QTEST_MAIN(PaneTest)
#include "tst_pane.moc"
