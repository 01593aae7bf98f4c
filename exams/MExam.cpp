#include "MExam.h"

#include "library/ProgressStore.h"
#include "model/LibraryText.h"

#include "BLoad.h"
#include "LImage.h"
#include "WQuestion.h"
#include "library/RowKeys.h"
#include "library/Shell.h"
#include "library/WExam.h"
#include "player/AreaLayout.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDataStream>
#include <QDateTime>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScroller>
#include <QTextDocumentFragment>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

const QChar RLM(0x200F);

const char* const BodyStyle
    = "QLabel {color: #333; font-size: 15px;}"
      "QRadioButton {color: #555; font-size: 13px;}"
      "QRadioButton::indicator::unchecked {border: 2px solid #AAA}"
      "QRadioButton::indicator::checked {border: 2px solid #AAA}"
      "QGroupBox {border: 0}"
      "BLoad {background: #409; border-radius: 5px}"
      // The keyboard's focus on the light page: a dark mark.
      "BLoad:focus {border: 3px solid #000}"
      "QRadioButton::indicator:focus {border: 3px solid #000}"
      "BLoad QLabel {color: #FFF; font-weight: bold}"
      "#question {border-top: 1px dotted #666}"
      "#image {border: 1px solid #999}"
      "#feature {color: #555; font-weight: bold; padding-top: 10px; font-size: 14px;}"
      "#result {font-size: 14px; font-weight: bold}"
      "#error {color: #B05; font-size: 14px; font-weight: bold}"
      "#head {background: #EEE; border-radius: 3px}";

QLabel* Message(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->hide();
    return label;
}

// A name for a file inside the image folder, never a path out of it.
bool PlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

MExam::MExam(QWidget* parent)
    : QScrollArea(parent)
    , clockLabel(new QLabel(QStringLiteral("00:00:00"), this))
    , now([] { return QDateTime::currentSecsSinceEpoch(); })
{
    setStyleSheet(
        QStringLiteral("QScrollArea {background: #FFF}QScrollBar::handle {background: #61D}"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setLayoutDirection(Qt::RightToLeft);
    QScroller::grabGesture(this, QScroller::LeftMouseButtonGesture);

    clockLabel->setObjectName(QStringLiteral("timer"));
    clockLabel->setStyleSheet(
        QStringLiteral("background: rgba(0,0,0,0.4); color: #FFF; font-size: 15px; "
                       "font-weight: bold; border-radius: 3px"));
    clockLabel->setFixedHeight(34);
    clockLabel->setContentsMargins(15, 0, 15, 0);
    clockLabel->hide();
    hide();
}

QString MExam::WaitPart(int minutes)
{
    // Fixed Farsi text, as the rest of the panel's: "%1 minutes", "%1 hours", "%1 days".
    if (minutes <= 60)
        return QStringLiteral("%1 دقیقه").arg(minutes);
    if (minutes <= 1440)
        return QStringLiteral("%1 ساعت").arg(qRound(minutes / 60.0));
    return QStringLiteral("%1 روز").arg(qRound(minutes / 1440.0));
}

QString MExam::WaitText(int s)
{
    // A part is written from its first whole unit on, so an hour is "1:0:0", not "0:0".
    QString text;
    if (s >= 86400)
        text += QStringLiteral("%1d/").arg(s / 86400);
    if (s >= 3600)
        text += QStringLiteral("%1:").arg(s % 86400 / 3600);
    if (s >= 60)
        text += QStringLiteral("%1:").arg(s % 3600 / 60);
    return text + QString::number(s % 60);
}

QString MExam::Clock(int seconds)
{
    seconds = std::max(seconds, 0);
    const QString time = QTime(0, 0).addSecs(seconds % 86400).toString(QStringLiteral("hh:mm:ss"));
    // "hh:mm:ss" wraps at a day; longer exams show their days in front.
    if (seconds >= 86400)
        return QStringLiteral("%1d/").arg(seconds / 86400) + time;
    return time;
}

void MExam::ClearChoices()
{
    for (WQuestion* question : qAsConst(questions))
        question->Clear();
}

void MExam::Show(WExam* shown)
{
    // A permission check still on its way belongs to the showing that asked for it: its
    // answer must not start an attempt now.
    ++checks;
    if (start)
        start->Busy(false);
    if (shown && shown == exam && body) {
        ClearChoices();
        show();
        RowKeys::TakeFocus(start); // opened by a row's Enter: the keyboard goes on at Start
        return;
    }
    clockLabel->hide();
    if (body) {
        // Its timers and pending permission check must not touch the next exam.
        countdown->stop();
        waiting->stop();
        takeWidget();
        body->deleteLater();
        body = nullptr;
        // Its parts go with it.
        container = nullptr;
        end = start = nullptr;
        connection = timeOver = result = waitLabel = nullptr;
        countdown = waiting = nullptr;
    }
    exam = shown;
    questions.clear();
    if (!shown)
        return;
    Build();
    RowKeys::TakeFocus(start);
}

void MExam::Build()
{
    body = new QWidget;
    body->setStyleSheet(QLatin1String(BodyStyle));
    auto* layout = new QVBoxLayout(body);
    // The content scrolls under the player area's translucent corner overlays (the side toggle
    // and the countdown), which take the clicks there: at the end of the scroll range its last
    // parts (options, End Exam, the messages) stand above them.
    layout->setContentsMargins(20, 20, 20, 20 + AreaLayout::CornerBand);
    layout->setSpacing(5);

    // Header: the title and the status parts, each led by an icon glyph of the bold font.
    auto* head = new QWidget(body);
    head->setObjectName(QStringLiteral("head"));
    auto* headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(20, 20, 20, 20);
    headLayout->setSpacing(0);
    // The name is plain text; escaped so that a "<" in it shows as written.
    auto* title = new QLabel(QStringLiteral("<div style='font-size: 18px; font-weight: bold; "
                                            "text-align: center'>")
                                 + exam->name.toHtmlEscaped() + QStringLiteral("</div>"),
                             head);
    title->setTextFormat(Qt::RichText);
    title->setWordWrap(true);
    headLayout->addWidget(title);
    // The exam's features, in Farsi: "passed", "prerequisite of the contents after it",
    // "lowest share of right answers: %1", "exam time: %1 minutes", "retake: %1".
    QStringList parts;
    if (exam->passed)
        parts << QStringLiteral("<span style='white-space: nowrap; color: #098;'>") + QChar(0xE004)
                + QStringLiteral(" گذرانده شده</span>");
    if (exam->gating)
        parts << QStringLiteral("<span style='white-space: nowrap; color: #B05;'>") + QChar(0xE001)
                + QStringLiteral(" پیش نیاز مطالب بعدی</span>");
    if (exam->mark != 0)
        parts << QStringLiteral("<span style='white-space: nowrap'>") + QChar(0xE002)
                + QStringLiteral(" حداقل درصد صحیح: %1</span>").arg(exam->mark);
    if (exam->duration != 0)
        parts << QStringLiteral("<span style='white-space: nowrap'>") + QChar(0xE000)
                + QStringLiteral(" مدت آزمون: %1 دقیقه</span>").arg(exam->duration);
    if (exam->wait != 0)
        parts << QStringLiteral("<span style='white-space: nowrap'>") + QChar(0xE003)
                + QStringLiteral(" شرکت مجدد: %1</span>").arg(WaitPart(exam->wait));
    if (!parts.isEmpty()) {
        auto* feature
            = new QLabel(QStringLiteral("<div style='white-space: pre-wrap; line-height: "
                                        "1.3; text-align: center'>")
                             + RLM + parts.join(QStringLiteral("     ")) + QStringLiteral("</div>"),
                         head);
        feature->setObjectName(QStringLiteral("feature"));
        feature->setTextFormat(Qt::RichText);
        feature->setWordWrap(true);
        headLayout->addWidget(feature);
    }
    layout->addWidget(head);

    // The questions, hidden until an attempt starts.
    container = new QWidget(body);
    container->hide();
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    int number = 0;
    // Every question id is written into the result record with a fixed length of 12 bytes,
    // which the server reads field by field: an exam with another id cannot be reported.
    static const QRegularExpression wellFormed(QStringLiteral("^[0-9a-fA-F]{24}$"));
    bool reportable = true;
    for (const QJsonValue& value : qAsConst(exam->questions))
        reportable = reportable
            && wellFormed.match(value.toObject().value(QLatin1String("_id")).toString()).hasMatch();
    for (const QJsonValue& value : qAsConst(exam->questions)) {
        const QJsonObject item = value.toObject();
        auto* question = new WQuestion(
            QByteArray::fromHex(item.value(QLatin1String("_id")).toString().toLatin1()), container);
        // The first question has no dotted line above it.
        question->setObjectName(number == 0 ? QString() : QStringLiteral("question"));
        auto* questionLayout = new QVBoxLayout(question);
        questionLayout->setContentsMargins(0, 20, 0, 20);
        questionLayout->setSpacing(15);
        ++number;
        auto* text = new QLabel(QStringLiteral("<div>") + RLM + QString::number(number)
                                    + QStringLiteral(". ")
                                    + LibraryText::Isolated(LibraryText::WithoutFiles(
                                        item.value(QLatin1String("desc")).toString()))
                                    + QStringLiteral("</div>"),
                                question);
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        questionLayout->addWidget(text);

        if (item.contains(QLatin1String("img"))) {
            const QString name = item.value(QLatin1String("img")).toString();
            // A name that would leave the image folder loads nothing: an empty picture.
            const QPixmap pixmap = PlainName(name) ? QPixmap(folder.filePath(name)) : QPixmap();
            auto* image = new LImage(pixmap, question);
            image->setObjectName(QStringLiteral("image"));
            questionLayout->addWidget(image, 0, Qt::AlignCenter);
        }

        auto* answers = new QWidget(question);
        answers->setObjectName(QStringLiteral("answers"));
        auto* grid = new QGridLayout(answers);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(10);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        std::array<int, 4> position {0, 1, 2, 3};
        std::shuffle(position.begin(), position.end(), *QRandomGenerator::global());
        const QJsonArray options = item.value(QLatin1String("opts")).toArray();
        for (int j = 0; j < options.size(); ++j) {
            auto* row = new QWidget(answers);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(0);
            auto* radio = new QRadioButton(row);
            radio->setFixedWidth(20);
            question->group->addButton(radio, j);
            auto* label
                = new QLabel(LibraryText::Directed(LibraryText::WithoutFiles(options[j].toString()),
                                                   Qt::RightToLeft),
                             row);
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(true);
            // The radio has no text of its own: a screen reader reads the option's words.
            radio->setAccessibleName(
                QTextDocumentFragment::fromHtml(LibraryText::WithoutFiles(options[j].toString()))
                    .toPlainText()
                    .simplified());
            if (j == 0)
                label->setObjectName(QStringLiteral("answer"));
            rowLayout->addWidget(radio);
            rowLayout->addWidget(label, 1);
            // The shuffle covers four places; further options follow them in order.
            const int place = j < 4 ? position[size_t(j)] : j;
            grid->addWidget(row, place / 2, place % 2);
        }
        questionLayout->addWidget(answers);
        questions.append(question);
        containerLayout->addWidget(question);
    }
    layout->addWidget(container);

    end = new BLoad(tr("End Exam"), body);
    end->hide();
    start = new BLoad(tr("Start Exam"), body);
    start->hide();
    layout->addWidget(end);
    layout->addWidget(start);
    layout->addSpacing(5);
    // "The server could not be reached." and "The exam time is over."
    connection = Message(QStringLiteral("› ارتباط با سرور برقرار نشد."), "error", body);
    timeOver = Message(QStringLiteral("› زمان آزمون پایان یافت."), "error", body);
    result = Message(QString(), "result", body);
    waitLabel = Message(QString(), "error", body);
    // "This exam is damaged and cannot be taken."
    QLabel* damaged = Message(
        QStringLiteral(
            "› این آزمون آسیب دیده است و برگزار نمی‌شود."),
        "error", body);
    for (QLabel* label : {connection, timeOver, result, waitLabel, damaged})
        layout->addWidget(label);
    layout->addStretch(1);
    setWidget(body);
    show();

    countdown = new QTimer(body);
    countdown->setTimerType(Qt::VeryCoarseTimer);
    countdown->setInterval(1000);
    waiting = new QTimer(body);
    waiting->setTimerType(Qt::VeryCoarseTimer);
    connect(end, &BLoad::Clicked, this, &MExam::Finish);
    connect(start, &BLoad::Clicked, this, &MExam::Begin);

    if (!reportable) {
        damaged->show(); // Start stays hidden
        return;
    }
    // A failed attempt may have left a wait that is not over yet.
    const qint64 remaining = qint64(exam->wait) * 60 - now() + ProgressStore::WaitFrom(exam->id);
    if (remaining > 0)
        Wait(int(std::min<qint64>(remaining, INT_MAX)));
    else
        start->show();
}

void MExam::Begin()
{
    if (!exam || exam->running)
        return;
    Shell* shell = Shell::Of(this);
    if (exam->passed || !exam->online || !shell) {
        Attempt();
        return;
    }
    start->Busy(true);
    connection->hide();
    QByteArray check;
    check.append(char(50));
    check.append(char(2));
    check.append(shell->CourseLid());
    check.append(exam->id);
    // The answer may come after the learner left the exam (another content, the course page
    // closed or rebuilt) or came back to it: it then belongs to nobody and is dropped.
    const quint64 ticket = ++checks;
    QPointer<BLoad> button = start;
    shell->ExamCheck(check, [this, button, ticket](int error, int wait) {
        if (ticket != checks || !button || button != start || !exam || isHidden())
            return;
        button->Busy(false);
        if (error != 0) {
            connection->show();
        } else if (wait > 0) {
            // Stored so that the remaining wait comes out as the server's.
            StoreWait(now() + wait - qint64(exam->wait) * 60);
            start->hide();
            Wait(wait);
        } else {
            // No wait, and also a negative one: the server lets the learner start. A negative
            // countdown would never reach its end and bring Start back, and a stored wait in
            // the past is no wait either, so starting is the only useful reading of it.
            Attempt();
        }
    });
}

void MExam::Attempt()
{
    ClearChoices();
    exam->running = true;
    // Started from the keyboard: the focus goes on to the first question's options.
    const bool keyed = start->hasFocus();
    container->show();
    result->hide();
    timeOver->hide();
    end->show();
    start->hide();
    if (keyed)
        if (auto* option = container->findChild<QRadioButton*>())
            option->setFocus(Qt::TabFocusReason);
    if (exam->duration != 0) {
        left = exam->duration * 60;
        clockLabel->setText(Clock(left));
        clockLabel->adjustSize();
        clockLabel->raise();
        clockLabel->show();
        countdown->disconnect();
        connect(countdown, &QTimer::timeout, this, &MExam::Tick);
        countdown->start();
    }
}

void MExam::Tick()
{
    const int shown = left;
    left -= 1;
    clockLabel->setText(Clock(shown));
    clockLabel->adjustSize();
    if (left == -1) {
        timeOver->show();
        emit end->Clicked();
    }
}

void MExam::Finish()
{
    if (!exam || !exam->running)
        return;
    exam->running = false;
    countdown->stop();
    clockLabel->hide();
    // Ended from the keyboard: the focus goes to Start again when it comes back.
    const bool keyed = end->hasFocus();
    container->hide();
    result->show();
    end->hide();

    int correct = 0;
    for (WQuestion* question : qAsConst(questions))
        correct += question->group->checkedId() == 0;
    // With no questions nothing is correct: 0 percent.
    const int percent = exam->questionCount > 0 ? qRound(correct * 100.0 / exam->questionCount) : 0;
    const bool passedNow = percent >= exam->mark;
    const bool passedBefore = exam->passed;
    const QString counts = QString::number(correct);
    const QString total = QString::number(questions.size());

    if (!passedNow) {
        result->setText(QStringLiteral("<div style='color:#B05'>› پاسخ صحیح به %1 از %2 سوال، "
                                       "حداقل نمره کسب نشد.</div>")
                            .arg(counts, total));
        if (!passedBefore && exam->wait != 0) {
            StoreWait(now());
            start->hide();
            Wait(exam->wait * 60);
        } else {
            start->show();
        }
    } else {
        result->setText(QStringLiteral("<div style='color:#098'>› پاسخ صحیح به %1 از %2 سوال، "
                                       "حداقل نمره کسب شد.</div>")
                            .arg(counts, total));
        container->setStyleSheet(QStringLiteral("#answer {color: #098}"));
        container->show();
    }
    if (keyed && start->isVisible())
        start->setFocus(Qt::TabFocusReason);

    if (passedBefore || !(passedNow || exam->online))
        return;
    exam->passed = passedNow;
    Shell* shell = Shell::Of(this);
    if (!shell)
        return;
    shell->Upload(-2, Record(correct), false);
    if (passedNow)
        shell->ExamPassed(exam->id);
}

QByteArray MExam::Record(int correct) const
{
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.writeRawData(exam->id.constData(), exam->id.size());
    out << qint8(correct);
    for (WQuestion* question : qAsConst(questions)) {
        const int choice = question->group->checkedId();
        if (choice < 0)
            continue;
        out.writeRawData(question->id.constData(), question->id.size());
        out << qint8(choice);
    }
    return record;
}

void MExam::StoreWait(qint64 value)
{
    ProgressStore::SetWaitFrom(exam->id, value);
}

void MExam::Wait(int seconds)
{
    waitLeft = seconds;
    waitLabel->show();
    WaitTick();
    if (waitLabel->isHidden())
        return; // already over
    waiting->disconnect();
    connect(waiting, &QTimer::timeout, this, &MExam::WaitTick);
    waiting->start(1000);
}

void MExam::WaitTick()
{
    const int s = waitLeft;
    waitLabel->setText(QStringLiteral("› شرکت مجدد در آزمون پس از: %1").arg(WaitText(s)));
    waitLeft -= 1;
    if (s > 1)
        return;
    waiting->stop();
    waiting->disconnect();
    result->hide();
    timeOver->hide();
    waitLabel->hide();
    start->show();
}

void MExam::resizeEvent(QResizeEvent* event)
{
    clockLabel->move(18, height() - AreaLayout::CornerBand);
    QScrollArea::resizeEvent(event);
}
