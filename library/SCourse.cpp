#include "SCourse.h"

#include "Notes.h"
#include "ProgressStore.h"
#include "RowKeys.h"
#include "Shell.h"
#include "WExam.h"
#include "WMedia.h"
#include "WSegment.h"
#include "WText.h"
#include "Watched.h"
#include "model/LibraryText.h"
#include "widgets/BButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SCourse::SCourse(QWidget* parent)
    : WSPane(parent)
{
    connect(back, &QPushButton::clicked, this, &SCourse::Back);
    continueButton = new QPushButton(tr("Continue"), headerRow);
    continueButton->setObjectName(QStringLiteral("continue"));
    continueButton->setCursor(Qt::PointingHandCursor);
    continueButton->setToolTip(tr("Continue Where You Left Off"));
    continueButton->setAccessibleDescription(continueButton->toolTip());
    continueButton->setStyleSheet(QStringLiteral(
        "QPushButton {background: #fe8d00; color: #FFF; border: none; border-radius: 3px; "
        "padding: 3px 10px 4px} QPushButton:focus {border: 1px solid #FFF}"));
    continueButton->hide();
    rowLayout->insertWidget(rowLayout->count() - 1, continueButton); // before Search
    rowLayout->insertSpacing(rowLayout->count() - 1, 5);
    connect(continueButton, &QPushButton::clicked, this, &SCourse::Continue);
}

void SCourse::Course(const QDir& folder, const QJsonObject& info, const QJsonArray& items,
                     const QJsonObject& user)
{
    title->setText(
        LibraryText::DirectionMark()
        + LibraryText::Isolated(LibraryText::Elide(info.value(QLatin1String("name")).toString())));
    CloseSearch();
    auto* body = new QWidget;
    contentLayout = new QVBoxLayout(body);
    contentLayout->setSpacing(0);
    contentLayout->setContentsMargins(0, 0, 0, 10);

    const bool showInactive = user.value(QLatin1String("confs")).toInt(0) & 1;
    const QJsonArray passedExams = user.value(QLatin1String("exams")).toArray();
    int number = 0;
    WSegment* segment = nullptr;
    WExam* gate = nullptr;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        const bool media = type == QLatin1String("vid") || type == QLatin1String("aud");
        if ((item.value(QLatin1String("stat")).toInt(0) == 0 && !showInactive)
            || (media && item.value(QLatin1String("cdn")).toArray().isEmpty()))
            continue;
        if (type == QLatin1String("seg")) {
            segment = new WSegment(item);
            contentLayout->addWidget(segment);
            continue;
        }
        ++number; // unknown types keep their number, so numbering matches the publisher's
        WContent* record = nullptr;
        if (media) {
            record = new WMedia(number, item, segment, gate, folder);
        } else if (type == QLatin1String("txt") || type == QLatin1String("dls")) {
            record = new WText(number, item, segment, gate, folder);
        } else if (type == QLatin1String("exm")) {
            auto* exam = new WExam(number, item, segment, gate, passedExams);
            if (exam->gating)
                gate = exam;
            record = exam;
        }
        if (!record)
            continue;
        if (segment)
            segment->bodyLayout->addWidget(record);
        else
            contentLayout->addWidget(record);
    }
    contentLayout->addStretch(1);
    const QHash<QByteArray, Watched> watched = Watched::OfCourse(lid, cid);
    for (WMedia* lesson : body->findChildren<WMedia*>()) {
        const auto found = watched.constFind(lesson->id);
        if (found != watched.constEnd())
            lesson->SetWatched(*found);
    }
    for (WSegment* each : body->findChildren<WSegment*>())
        each->CountWatched();
    SetContent(body);
    ContinueShown();
    ShowNotes();
    show();
    RowKeys::FocusFirst(body);
}

void SCourse::Search(const QString& text)
{
    for (QObject* child : content->children())
        if (auto* element = qobject_cast<WSearch*>(child))
            element->Search(text);
}

void SCourse::Back()
{
    if (Shell* shell = Shell::Of(this))
        shell->CloseCourse();
}

WMedia* SCourse::Lesson(const QByteArray& id) const
{
    if (id.isEmpty())
        return nullptr;
    for (WMedia* lesson : content->findChildren<WMedia*>())
        if (lesson->id == id)
            return lesson;
    return nullptr;
}

void SCourse::Watch(const QByteArray& courseLid, const QByteArray& courseCid, const QByteArray& mid,
                    const Watched& parts)
{
    if (courseLid != lid || courseCid != cid)
        return; // another course is on the page now
    WMedia* lesson = Lesson(mid);
    if (!lesson)
        return;
    const bool wasDone = lesson->Done();
    lesson->SetWatched(parts);
    if (lesson->segment && wasDone != lesson->Done())
        lesson->segment->CountWatched();
    if (!continueButton->isVisibleTo(this)) // shown once: the page's lesson was played
        ContinueShown();
}

void SCourse::ShowNotes()
{
    QHash<QByteArray, QList<Notes::Note>> byLesson;
    for (const Notes::Note& note : Notes::OfCourse(lid, cid))
        byLesson[note.mid].append(note);
    for (WMedia* lesson : content->findChildren<WMedia*>()) {
        const QList<Notes::Note> notes = byLesson.value(lesson->id);
        if (!notes.isEmpty() || lesson->notesBox->isVisibleTo(lesson))
            lesson->SetNotes(notes);
    }
}

void SCourse::ContinueShown()
{
    continueButton->setVisible(Lesson(Watched::Last(lid, cid)) != nullptr);
}

void SCourse::Continue()
{
    Shell* shell = Shell::Of(this);
    WMedia* lesson = Lesson(Watched::Last(lid, cid));
    if (!shell || !lesson || !isEnabled())
        return;
    shell->Start(lesson, ProgressStore::Position(lesson->id));
}
