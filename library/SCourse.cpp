/*
 * Builds the page of one course from its JSON items and keeps it current while lessons play, notes
 * change and caption files arrive. Course makes a new body with segments, contents and a caption
 * box, then hands it to SetContent; the other methods find lesson rows by searching `content`
 * afresh. `lid` and `cid` must be set before Course runs, since watched parts, notes and the last
 * played lesson are read by them. Search filters the rows and then lists matching cues, reading
 * each caption file through a cache that Course empties. Requests to the window go through
 * Shell::Of and do nothing without a shell.
 */
#include "SCourse.h"

#include "Notes.h"
#include "ProgressStore.h"
#include "RowKeys.h"
#include "Shell.h"
#include "WCaptionHit.h"
#include "WExam.h"
#include "WMedia.h"
#include "WSegment.h"
#include "WText.h"
#include "Watched.h"
#include "captions/CaptionSearch.h"
#include "captions/WebVtt.h"
#include "model/LibraryText.h"
#include "widgets/BButton.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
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
    // The count has grown by one since the line above, so the gap lands between Continue and
    // Search: with two items the button goes in at 1, Search moves to 2, and the gap goes in at 2.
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
    this->folder = folder;
    captionFiles.clear();
    // Answers still due for the previous body are ignored by FetchCaptions' callback and never
    // lower this count, so it has to restart here or the fetch button would stay disabled.
    fetching = 0;
    captionBox = new QWidget(body);
    captionBox->setObjectName(QStringLiteral("captionHits"));
    auto* captionLayout = new QVBoxLayout(captionBox);
    captionLayout->setContentsMargins(0, 4, 0, 8);
    captionLayout->setSpacing(0);
    captionHeading = new QLabel(captionBox);
    captionHeading->setContentsMargins(15, 2, 15, 4);
    captionHeading->setStyleSheet(QStringLiteral("font-weight: bold"));
    captionLayout->addWidget(captionHeading);
    captionRows = new QWidget(captionBox);
    auto* rowsLayout = new QVBoxLayout(captionRows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    captionLayout->addWidget(captionRows);
    fetch = new QPushButton(tr("Search the captions of lessons not downloaded"), captionBox);
    fetch->setObjectName(QStringLiteral("fetchCaptions"));
    fetch->setStyleSheet(QStringLiteral(
        "QPushButton {background: #fe8d00; color: #FFF; border: none; border-radius: 3px; "
        "padding: 3px 10px 4px; margin: 4px 15px} QPushButton:focus {border: 1px solid #FFF}"));
    captionLayout->addWidget(fetch, 0, Qt::AlignLeading);
    connect(fetch, &QPushButton::clicked, this, &SCourse::FetchCaptions);
    captionBox->hide();
    contentLayout->addWidget(captionBox);

    // Bit 0 of `confs` shows the items whose `stat` is 0: a value of 3 shows them, 2 or a missing
    // value hides them.
    const bool showInactive = user.value(QLatin1String("confs")).toInt(0) & 1;
    const QJsonArray passedExams = user.value(QLatin1String("exams")).toArray();
    int number = 0;
    WSegment* segment = nullptr;
    WExam* gate = nullptr;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        const bool media = type == QLatin1String("vid") || type == QLatin1String("aud");
        // Items skipped here take no number. A lesson, a hidden lesson, an unknown type and a text
        // are numbered 1, none, 2 (without a row) and 3.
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
            // The exam was built with the gate before it, so it never gates itself; it becomes the
            // gate of the contents after it, across segment borders too, until the next gating
            // exam.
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
    // Segments count only after every lesson has its watched parts, or the counts would miss them.
    for (WSegment* each : body->findChildren<WSegment*>())
        each->CountWatched();
    // The body goes in first because ContinueShown and ShowNotes look for lessons in `content`;
    // show() precedes FocusFirst, which picks among visible rows only.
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
    SearchCaptions(text);
}

// Returns null only when the file isn't in the folder. A file that fails to load gives an entry
// without cues, so it doesn't count as missing, and it isn't read again until its modification
// time changes. The pointer leads into captionFiles: use it before the next call, which may
// insert, and before Course clears the hash.
const SCourse::CaptionFile* SCourse::Captions(const CaptionTrack& track, qint64 lengthMs)
{
    const QString path = track.PathIn(folder);
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    auto found = captionFiles.find(path);
    if (found != captionFiles.end() && found->modified == info.lastModified())
        return &*found;
    CaptionFile file;
    file.modified = info.lastModified();
    CueTimeline timeline;
    QString error;
    if (track.Load(folder, lengthMs, &timeline, &error)) // an unreadable file finds nothing
        for (const Cue& cue : timeline.Cues())
            file.cues.append({cue.start, WebVtt::Plain(cue.text)});
    return &*captionFiles.insert(path, file);
}

// Runs for each search text and again for each fetched file, rebuilding the whole list each time.
void SCourse::SearchCaptions(const QString& text)
{
    if (!captionBox)
        return;
    // Direct children only: deleting a row deletes the widgets inside it, which a recursive list
    // would still hold.
    for (QWidget* old : captionRows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete old; // rows of the last search: nothing else points at them
    int missing = 0, found = 0, shown = 0;
    if (!text.trimmed().isEmpty()) {
        for (WMedia* lesson : content->findChildren<WMedia*>()) {
            for (const CaptionTrack& track : lesson->captions) {
                // The cast comes before the multiplication, so the milliseconds are computed in 64
                // bits.
                const CaptionFile* file = Captions(track, qint64(lesson->duration) * 1000);
                if (!file) {
                    ++missing;
                    continue;
                }
                for (const auto& cue : file->cues) {
                    const QVector<CaptionSearch::Span> spans
                        = CaptionSearch::Find(cue.second, text);
                    if (spans.isEmpty())
                        continue;
                    // Counting goes on past the cap so that the heading can give the total: 250
                    // matching cues make 100 rows and "the first 100 of 250".
                    ++found;
                    if (shown == MaxCaptionHits)
                        continue;
                    ++shown;
                    // Cue starts are in milliseconds and the row takes whole seconds, rounded
                    // down: 61750 becomes 61.
                    captionRows->layout()->addWidget(
                        new WCaptionHit(lesson->id, lesson->title, int(cue.first / 1000),
                                        cue.second, spans, captionRows));
                }
            }
        }
    }
    if (found == 0)
        captionHeading->setText(tr("No words found in the captions."));
    else if (found > shown)
        captionHeading->setText(tr("In the captions: the first %1 of %2").arg(shown).arg(found));
    else
        captionHeading->setText(tr("In the captions: %1").arg(found));
    fetch->setVisible(missing > 0);
    fetch->setEnabled(fetching == 0);
    // With nothing found, the box shows only while a file is missing, so the "No words found"
    // heading always comes with the fetch button.
    captionBox->setVisible(!text.trimmed().isEmpty() && (found > 0 || missing > 0));
}

void SCourse::FetchCaptions()
{
    Shell* shell = Shell::Of(this);
    if (!shell || fetching > 0)
        return;
    QStringList files;
    // A file named by several tracks is asked for once, so `fetching` counts files, while
    // `missing` in SearchCaptions counts tracks.
    for (WMedia* lesson : content->findChildren<WMedia*>())
        for (const CaptionTrack& track : lesson->captions)
            if (!QFile::exists(track.PathIn(folder)) && !files.contains(track.file))
                files.append(track.file);
    // Set before the first request, so that even an answer given at once would find the full
    // count.
    fetching = files.size();
    fetch->setEnabled(fetching == 0);
    const QPointer<SCourse> page = this;
    const QByteArray courseLid = lid, courseCid = cid;
    const QPointer<QWidget> box = captionBox;
    for (const QString& file : files)
        shell->CaptionFetch(file, [page, courseLid, courseCid, box](bool) {
            // Answers for a page rebuilt since (another course, the same one opened again)
            // find another box: they change nothing.
            if (!page || !box || box != page->captionBox || page->lid != courseLid
                || page->cid != courseCid)
                return;
            // A failed fetch counts as answered too. The search then runs with the text now in the
            // box, not the one at the click, and the last answer enables the button again if files
            // are still missing.
            page->fetching = qMax(0, page->fetching - 1);
            page->SearchCaptions(page->searchEdit->text().toLower());
        });
}

void SCourse::Back()
{
    if (Shell* shell = Shell::Of(this))
        shell->CloseCourse();
}

WMedia* SCourse::Lesson(const QByteArray& id) const
{
    // An empty id stands for no lesson; without this check it would match a row whose own id is
    // empty.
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
    // Read before SetWatched changes it: the segment is recounted only when the lesson turns done
    // or stops being done.
    const bool wasDone = lesson->Done();
    lesson->SetWatched(parts);
    if (lesson->segment && wasDone != lesson->Done())
        lesson->segment->CountWatched();
    // isVisibleTo ignores whether the page itself is on show, so a hidden page doesn't look like a
    // hidden button.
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
        // A lesson left without notes is still updated while its box shows, so that its last
        // removed note disappears.
        if (!notes.isEmpty() || lesson->notesBox->isVisibleTo(lesson))
            lesson->SetNotes(notes);
    }
}

void SCourse::ContinueShown()
{
    // The last played lesson must have a row here: one left out by Course hides the button.
    continueButton->setVisible(Lesson(Watched::Last(lid, cid)) != nullptr);
}

void SCourse::Continue()
{
    Shell* shell = Shell::Of(this);
    // Looked up again at each call, since another lesson may have been played since the button was
    // shown.
    WMedia* lesson = Lesson(Watched::Last(lid, cid));
    if (!shell || !lesson || !isEnabled())
        return;
    shell->Start(lesson, ProgressStore::Position(lesson->id));
}
