// Text from a course or a learner reads as written in both interfaces: on the real labels of the
// courses list, the course page, a note row, the exam panel and a text page, the text's trailing
// punctuation is laid out at the visual end of the text's own direction (right for English, left
// for Farsi), numbering the interface adds stays on the interface's side, and accessible names
// carry no direction controls. Positions come from the labels' own text laid out as the label lays
// it out (QTextLayout for plain text, QTextDocument for rich text).
#include "base/Configs.h"
#include "exams/BLoad.h"
#include "exams/MExam.h"
#include "exams/MText.h"
#include "library/Icon.h"
#include "library/Notes.h"
#include "library/SCourse.h"
#include "library/WContent.h"
#include "library/WCourse.h"
#include "library/WExam.h"
#include "library/WNote.h"
#include "library/WSegment.h"
#include "model/LibraryText.h"
#include "support/TestDatabase.h"
#include "widgets/LElided.h"
#include "widgets/WDialog.h"

#include <QAbstractTextDocumentLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// The x of every character's leading edge (the side its own run starts from) in a plain label's
// `text` laid out on one line with `font` as the label draws it: its paragraph direction comes
// from the text's first strong character, not from the widget. The leading edge, not the
// centre: the cursor after a run's last character stands where the next run starts.
QList<double> PlainPositions(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QList<double> x;
    for (int i = 0; i < text.size(); ++i)
        x.append(line.cursorToX(i));
    return x;
}

// The same for the first block of `document` that holds `needle`.
QList<double> BlockPositions(QTextDocument& document, const QString& needle, QString* blockText)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.text().contains(needle))
            continue;
        *blockText = block.text();
        document.documentLayout()->blockBoundingRect(block); // lays the block out
        const QTextLine line = block.layout()->lineAt(0);
        QList<double> x;
        for (int i = 0; i < block.text().size(); ++i)
            x.append(line.cursorToX(i));
        return x;
    }
    return {};
}

// The same for a rich-text label, laid out as the label lays it out (its direction and
// alignment as the document's defaults).
QList<double> RichPositions(const QLabel* label, const QString& needle, QString* blockText)
{
    QTextDocument document;
    document.setDefaultFont(label->font());
    QTextOption option;
    option.setTextDirection(label->layoutDirection());
    option.setAlignment(label->alignment());
    document.setDefaultTextOption(option);
    document.setHtml(label->text());
    document.setTextWidth(100000);
    return BlockPositions(document, needle, blockText);
}

bool Strong(QChar c)
{
    return c.direction() == QChar::DirL || c.direction() == QChar::DirR
        || c.direction() == QChar::DirAL;
}

// Whether the last character of `written` (found in `shown` at `from`) lies at the visual end
// of the text's own direction: right of every strong character of it when it reads left to
// right, left of them otherwise.
QString EndCheck(const QString& shown, const QList<double>& x, const QString& written)
{
    const int from = shown.indexOf(written);
    if (from < 0 || x.size() != shown.size())
        return QStringLiteral("text not found in \"%1\"").arg(shown);
    const bool ltr = LibraryText::DirectionOf(written) == Qt::LeftToRight;
    const double end = x[from + written.size() - 1];
    for (int i = from; i < from + written.size() - 1; ++i)
        if (Strong(shown[i]) && (ltr ? x[i] >= end : x[i] <= end))
            return QStringLiteral("\"%1\" at %2 is not %3 of \"%4\" at %5 in \"%6\"")
                .arg(written.right(1))
                .arg(end)
                .arg(ltr ? "right" : "left")
                .arg(shown[i])
                .arg(x[i])
                .arg(shown);
    return QString();
}

QString Hex(int n)
{
    return QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0'));
}

} // namespace

class BidiTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CONFS = new Configs;
        Icon::Fill();
    }

    void textReadsAsWritten_data()
    {
        QTest::addColumn<bool>("ltr"); // the interface's direction
        QTest::addColumn<QString>("text");
        const QList<QPair<const char*, QString>> texts {
            {"English, period", QStringLiteral("Generated lessons, a reading, a checkpoint quiz.")},
            {"English, exclamation", QStringLiteral("Ready to start!")},
            {"Farsi, question mark",
             QString::fromUtf8("در این دوره با Python آشنا می‌شوید؟")},
            {"Farsi with English and numbers, parenthesis",
             QString::fromUtf8("آموزش Python 3.11 (مقدماتی)")},
        };
        for (const bool ltr : {true, false})
            for (const auto& text : texts)
                QTest::newRow(qPrintable(
                    QStringLiteral("%1 interface, %2").arg(ltr ? "English" : "Farsi", text.first)))
                    << ltr << text.second;
    }

    void textReadsAsWritten()
    {
        QFETCH(bool, ltr);
        QFETCH(QString, text);
        CONFS->ltr = ltr;
        const Qt::LayoutDirection side = ltr ? Qt::LeftToRight : Qt::RightToLeft;
        TestDatabase db;
        QWidget panel; // the side panel's direction, as the window sets it
        panel.setLayoutDirection(side);

        // The courses list: name (plain) and description (rich).
        auto* course = new WCourse(
            nullptr, QByteArray(12, '\1'), QByteArray(12, '\2'), db.folder(),
            QJsonObject {{"name", text}, {"desc", QString(QStringLiteral("<p>") + text + "</p>")}});
        course->setParent(&panel);
        const QString nameFault
            = EndCheck(course->nameLabel->text(),
                       PlainPositions(course->nameLabel->text(), course->nameLabel->font()),
                       LibraryText::Elide(text));
        QVERIFY2(nameFault.isEmpty(), qPrintable(nameFault));
        const QLabel* desc = course->findChild<QLabel*>(QStringLiteral("desc"));
        QString block;
        const QList<double> descX = RichPositions(desc, text.left(5), &block);
        const QString descFault = EndCheck(block, descX, text);
        QVERIFY2(descFault.isEmpty(), qPrintable(descFault));
        QCOMPARE(course->accessibleName(), text);
        // A question that quotes the name (the row's lower-case name, as the row has always
        // quoted it): the name keeps its order inside the sentence.
        course->DeleteCourse();
        const WDialog* ask = course->findChild<WDialog*>();
        QVERIFY(ask);
        QString asked;
        QList<double> askX;
        for (const QLabel* label : ask->findChildren<QLabel*>())
            if (askX.isEmpty())
                askX = RichPositions(label, text.toLower().left(5), &asked);
        const QString askFault = EndCheck(asked, askX, text.toLower());
        QVERIFY2(askFault.isEmpty(), qPrintable(askFault));
        delete ask;

        // The course page: a numbered lesson keeps its number on the interface's side.
        auto* lesson = new WContent(
            7, QJsonObject {{"_id", Hex(7)}, {"type", "txt"}, {"name", text}, {"stat", 1}}, nullptr,
            nullptr, WContent::TEXT);
        lesson->setParent(&panel);
        const QLabel* title = lesson->findChild<QLabel*>(QStringLiteral("name"));
        const QString shown = title->text();
        const QList<double> titleX = PlainPositions(shown, title->font());
        const QString titleFault = EndCheck(shown, titleX, text);
        QVERIFY2(titleFault.isEmpty(), qPrintable(titleFault));
        const int number = shown.indexOf(QLatin1Char('7'));
        const int nameStart = shown.indexOf(text);
        for (int i = nameStart; i < nameStart + text.size(); ++i)
            if (Strong(shown[i]))
                QVERIFY2(ltr ? titleX[number] < titleX[i] : titleX[number] > titleX[i],
                         "the number left the interface's side");
        QCOMPARE(lesson->accessibleName(), QStringLiteral("7. ") + text);

        // A note row: the learner's first line.
        auto* note = new WNote(1, QByteArray(12, '\3'), 16, text, &panel);
        const QLabel* line = note->findChild<QLabel*>(QStringLiteral("desc"));
        const QString noteFault
            = EndCheck(line->text(), PlainPositions(line->text(), line->font()), text);
        QVERIFY2(noteFault.isEmpty(), qPrintable(noteFault));

        // The Markdown export: a viewer lays each line out by its first strong character (as
        // dir="auto" does), so what the export puts before a name or a note must hold none.
        Notes::Note exported;
        exported.mid = QByteArray::fromHex(Hex(7).toLatin1());
        exported.time = 16;
        exported.text = text;
        const QStringList markdown
            = Notes::Markdown(text, QJsonArray {QJsonObject {{"_id", Hex(7)}, {"name", text}}},
                              {exported}, QStringLiteral("Others"))
                  .split(QLatin1Char('\n'));
        int lines = 0;
        for (const QString& mdLine : markdown) {
            if (!mdLine.contains(text))
                continue;
            const QString fault = EndCheck(mdLine, PlainPositions(mdLine, QFont()), text);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            ++lines;
        }
        QCOMPARE(lines, 3); // the course's title, the lesson's heading, the note

        // The course page's search field: what is typed runs in its own direction.
        SCourse page(&panel);
        page.searchEdit->resize(3000, 30); // the whole text in view
        page.searchEdit->setText(text);
        page.searchEdit->setCursorPosition(0);
        const int startX
            = page.searchEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        page.searchEdit->setCursorPosition(text.size());
        const int endX
            = page.searchEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        QVERIFY2(LibraryText::DirectionOf(text) == Qt::LeftToRight ? endX > startX : endX < startX,
                 qPrintable(QStringLiteral("the search field's text runs from %1 to %2")
                                .arg(startX)
                                .arg(endX)));
    }

    // The course page's header: a name longer than the room beside Back, Continue and Search is
    // cut at its logical end, so its first words show and no button is drawn over them.
    void longTitleKeepsItsStart_data() { textReadsAsWritten_data(); }
    void longTitleKeepsItsStart()
    {
        QFETCH(bool, ltr);
        QFETCH(QString, text);
        CONFS->ltr = ltr;
        const QString name = text + QStringLiteral(" ") + text + QStringLiteral(" ") + text;
        SCourse page;
        page.setLayoutDirection(ltr ? Qt::LeftToRight : Qt::RightToLeft);
        page.Course(QDir::temp(), QJsonObject {{"name", name}}, QJsonArray(), QJsonObject());
        page.continueButton->show();
        page.resize(350, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QRect title = page.title->geometry();
        const QRect button = page.continueButton->geometry();
        QVERIFY2(!title.intersects(button), "Continue covers the title");
        const auto* fitted = qobject_cast<const LElided*>(page.title);
        QVERIFY(fitted);
        const QString shown = LibraryText::Bare(fitted->Shown());
        QVERIFY2(shown.size() < name.size() && shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.startsWith(text.left(5)), qPrintable(shown)); // its first words
        // Laid out as drawn, the name's first character is on its own direction's starting side.
        const QString drawn = fitted->Shown();
        const QList<double> x = PlainPositions(drawn, fitted->font());
        const int first = drawn.indexOf(text.left(1));
        for (int i = first + 1; i < drawn.size(); ++i)
            if (Strong(drawn[i]) && drawn[i].direction() == drawn[first].direction())
                QVERIFY2(LibraryText::DirectionOf(text) == Qt::LeftToRight ? x[first] < x[i]
                                                                           : x[first] > x[i],
                         qPrintable(drawn));
    }

    void examAndTextPanelsReadAsWritten_data() { textReadsAsWritten_data(); }

    void examAndTextPanelsReadAsWritten()
    {
        QFETCH(bool, ltr);
        QFETCH(QString, text);
        CONFS->ltr = ltr; // the exam panel runs right to left in both interfaces
        TestDatabase db;
        QWidget area;
        auto* panel = new MExam(&area);
        const QJsonObject item {
            {"_id", Hex(50)},
            {"type", "exm"},
            {"name", "Quiz"},
            {"stat", 1},
            {"exam", QJsonObject {{"mark", 50}, {"time", 0}, {"wait", 0}, {"preq", 0}}},
            {"items",
             QJsonArray {QJsonObject {
                 {"_id", Hex(51)}, {"desc", text}, {"opts", QJsonArray {text, "Two", "Three"}}}}}};
        WExam exam(1, item, nullptr, nullptr, {});
        panel->Show(&exam);
        QTest::mouseClick(panel->start, Qt::LeftButton);
        QVERIFY(exam.running);
        int checked = 0;
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            QString block;
            const QList<double> x = RichPositions(label, text.left(5), &block);
            if (x.isEmpty())
                continue;
            const QString fault = EndCheck(block, x, text);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            ++checked;
        }
        QCOMPARE(checked, 2); // the question and its first option

        // A text page: each paragraph in its own direction, the page's title too.
        auto* page = new MText(&area);
        page->Show(text, QStringLiteral("<p>") + text + QStringLiteral("</p><p>Plain.</p>"));
        // A copy with the page's blocks and formats, laid out on one line each.
        QTextDocument* document = page->document()->clone(page);
        document->setTextWidth(100000);
        int paragraphs = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text() != text)
                continue;
            document->documentLayout()->blockBoundingRect(block); // lays the block out
            QList<double> x;
            for (int i = 0; i < text.size(); ++i)
                x.append(block.layout()->lineAt(0).cursorToX(i));
            const QString fault = EndCheck(text, x, text);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            ++paragraphs;
        }
        QCOMPARE(paragraphs, 2); // the title and the paragraph
    }
};

QTEST_MAIN(BidiTest)
#include "tst_bidi.moc"
