// Shared widgets: the message dialog, the icon button and the click-to-position slider style.
#include "widgets/BButton.h"
#include "widgets/SClickable.h"
#include "widgets/SVGIconEngine.h"
#include "widgets/WDialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

namespace {
// The tests use positions in this list, so they depend on the buttons coming in the order in which
// they were added.
QList<QPushButton*> Buttons(WDialog* dialog)
{
    return dialog->findChildren<QPushButton*>();
}
} // namespace

class WidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    void eachButtonRunsOnlyItsOwnAction_data()
    {
        QTest::addColumn<int>("clicked");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
        QTest::newRow("third") << 2;
    }

    void eachButtonRunsOnlyItsOwnAction()
    {
        QFETCH(int, clicked);
        QWidget parent;
        parent.resize(600, 400);
        parent.show();
        QVector<int> runs(3, 0);
        // A QPointer becomes null when its object is destroyed, which lets the test see that the
        // dialog has been freed without touching it afterwards.
        QPointer<WDialog> dialog = new WDialog(&parent);
        // The index is captured by value, so each button keeps its own number; the counters are
        // captured by reference and outlive the dialog.
        for (int i = 0; i < 3; ++i)
            dialog->Button(QString::number(i), [&runs, i] { ++runs[i]; });
        // With true, Message shows the dialog and returns at once, so the test can go on to click.
        // messageLayout passes false and the dialog stays hidden.
        dialog->Message(QStringLiteral("Text"), true);
        QVERIFY(dialog->isVisible());
        QCOMPARE(Buttons(dialog).size(), 3);
        QTest::mouseClick(Buttons(dialog)[clicked], Qt::LeftButton);
        QVector<int> expected(3, 0);
        // For the second button the expected counts are 0, 1, 0. Comparing the whole list also
        // catches an action that runs twice or one that belongs to another button.
        expected[clicked] = 1;
        QCOMPARE(runs, expected);
        QVERIFY(!dialog->isVisible());
        QTRY_VERIFY(dialog.isNull()); // freed once the event loop runs
    }

    void buttonWithoutActionOnlyCloses()
    {
        QPointer<WDialog> dialog = new WDialog(nullptr);
        // A null action is allowed. Button returns the dialog, so the calls can be chained.
        dialog->Button(QStringLiteral("Close"), nullptr)->Message(QStringLiteral("m"), true);
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(Buttons(dialog)[0], Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
    }

    void messageLayout()
    {
        WDialog dialog(nullptr);
        dialog.Message(QStringLiteral("Hello <b>there</b>"), false);
        auto* label = qobject_cast<QLabel*>(dialog.body);
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("<div>Hello <b>there</b></div>"));
        QVERIFY(label->wordWrap());
        QCOMPARE(dialog.height(), 120); // an unlaid label is 80 high, plus 40
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        // isHidden() asks about the label's own state. isVisible() would be false in any case,
        // because the dialog around it is not shown.
        QVERIFY(dialog.head->isHidden());
    }

    void dialogIsCentredOnParentWindow()
    {
        QWidget parent;
        // The odd size gives the window an exact middle pixel: (801 - 1) / 2 = 400 and (601 - 1) /
        // 2 = 300. The dialog's middle is worked out the same way, and both are compared in screen
        // coordinates.
        parent.setGeometry(100, 100, 801, 601);
        parent.show();
        WDialog dialog(&parent);
        const QPoint c1 = parent.mapToGlobal(QPoint(400, 300));
        const QPoint c2
            = dialog.mapToGlobal(QPoint((dialog.width() - 1) / 2, (dialog.height() - 1) / 2));
        QCOMPARE(c2, c1);
    }

    void dragsOnlyWithLeftButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("left") << int(Qt::LeftButton) << QPoint(37, -12);
        QTest::newRow("right") << int(Qt::RightButton) << QPoint(0, 0);
        QTest::newRow("middle") << int(Qt::MiddleButton) << QPoint(0, 0);
    }

    void dragsOnlyWithLeftButton()
    {
        QFETCH(int, button);
        QFETCH(QPoint, moved);
        WDialog dialog(nullptr);
        dialog.move(200, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        const auto b = Qt::MouseButton(button);
        // Delivers the event directly to the dialog. The local position is worked out anew each
        // time, since the dialog moves between events while the global position is the fixed
        // reference. As in real mouse events, a move names no button of its own and carries the
        // held ones in the button state.
        auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
            QMouseEvent e(type, dialog.mapFromGlobal(global), global,
                          type == QEvent::MouseMove ? Qt::NoButton : b, buttons, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &e);
        };
        const QPoint g0 = dialog.mapToGlobal(QPoint(10, 10));
        send(QEvent::MouseButtonPress, g0, b);
        send(QEvent::MouseMove, g0 + QPoint(20, -5), b);
        // Both offsets are measured from the press, so the dialog must end 37 right and 12 up.
        // Adding the two moves together would give 57 and 17.
        send(QEvent::MouseMove, g0 + QPoint(37, -12), b);
        send(QEvent::MouseButtonRelease, g0 + QPoint(37, -12), Qt::NoButton);
        send(QEvent::MouseMove, g0 + QPoint(90, 90), Qt::NoButton); // after release: no drag
        QCOMPARE(dialog.pos() - start, moved);
    }

    void iconButtonSizes_data()
    {
        QTest::addColumn<int>("iconSize");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("padding");
        QTest::addColumn<QSize>("size");
        // A height of 0 means square: 26 wide becomes 26 by 26. The last row gives its own height
        // and keeps it, 14 by 20.
        QTest::newRow("header") << 16 << 26 << 0 << 0 << QSize(26, 26);
        QTest::newRow("footer") << 20 << 42 << 0 << 0 << QSize(42, 42);
        QTest::newRow("volume") << 24 << 42 << 0 << 14 << QSize(42, 42);
        QTest::newRow("not square") << 10 << 14 << 20 << 0 << QSize(14, 20);
    }

    void iconButtonSizes()
    {
        QFETCH(int, iconSize);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, padding);
        QFETCH(QSize, size);
        BButton button(QStringLiteral("play"), QStringLiteral("Play"), iconSize, width, height,
                       padding);
        QCOMPARE(button.size(), size);
        // Equal minimum and maximum sizes mean that a layout can neither stretch nor shrink the
        // button. The padding in the volume row does not change the size either.
        QCOMPARE(button.minimumSize(), size);
        QCOMPARE(button.maximumSize(), size);
        QCOMPARE(button.iconSize(), QSize(iconSize, iconSize));
        QCOMPARE(button.toolTip(), QStringLiteral("Play"));
        // Tab reaches it, a click does not take the focus from the window's playback keys.
        QCOMPARE(button.focusPolicy(), Qt::TabFocus);
        QVERIFY(button.isFlat());
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        // The expected text has the 14 of the volume row written in, so a row with another padding
        // needs this line changed too.
        QCOMPARE(button.styleSheet(),
                 padding ? QStringLiteral("QPushButton {padding-bottom: 14}") : QString());
    }

    void clickableSliderJumpsToClick()
    {
        QSlider slider(Qt::Horizontal);
        slider.setStyle(new SClickable);
        slider.setRange(0, 1000);
        // The small page step separates the two behaviours: stepping by a page from 0 would give
        // 10, while jumping to the click gives 1000. The clicks hit the last and the first pixel
        // of the 300 wide slider, so they must reach the exact ends of the range.
        slider.setPageStep(10);
        slider.resize(300, 20);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(299, 10));
        QCOMPARE(slider.value(), 1000);
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
        QCOMPARE(slider.value(), 0);
    }

    void svgEngineDrawsDocumentFromMemory()
    {
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                               "<rect width='10' height='10' fill='#ff0000'/></svg>";
        // The icon takes ownership of the engine. The document is 10 by 10 and is asked for at 16
        // by 16, so the red pixel in the middle also shows that it is drawn at the requested size.
        QIcon icon(new SVGIconEngine(svg));
        const QImage image = icon.pixmap(QSize(16, 16)).toImage();
        QCOMPARE(image.size(), QSize(16, 16));
        QCOMPARE(image.pixelColor(8, 8), QColor(255, 0, 0));
        // Disabled looks like normal; a broken document draws nothing.
        QCOMPARE(icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixelColor(8, 8),
                 QColor(255, 0, 0));
        QIcon broken(new SVGIconEngine("<svg"));
        QCOMPARE(broken.pixmap(QSize(8, 8)).toImage().pixelColor(4, 4).alpha(), 0);
    }
};

QTEST_MAIN(WidgetsTest)
#include "tst_widgets.moc"
