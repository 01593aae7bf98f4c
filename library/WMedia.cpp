/*
 * Extends the content row with what belongs to a playable lesson: its file, download entry,
 * chapters, captions, watched progress and notes. The constructor reads the item and adds the
 * progress and notes widgets to the layout that WContent has already built. SetWatched() and
 * SetNotes() fill them later and can be called again with new data. Low() picks the file variant,
 * and File(), AddDownload() and BuildMenu() all rely on it, so the name, the size and the queue
 * entry agree.
 */
#include "WMedia.h"

#include "RowPress.h"
#include "Shell.h"
#include "WAction.h"
#include "WNote.h"
#include "model/LibraryText.h"
#include "widgets/WDialog.h"

#include "base/Configs.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGestureEvent>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSqlQuery>
#include <QTapAndHoldGesture>
#include <QVBoxLayout>
#include <QVariant>

WMedia::WMedia(int number, const QJsonObject& item, WSegment* segment, WExam* prerequisite,
               const QDir& folder)
    : WContent(number, item, segment, prerequisite, MEDIA)
    , title(item.value(QLatin1String("name")).toString())
    , image(item.value(QLatin1String("img")).toString())
    , folder(folder)
{
    contentId = id;
    audio = item.value(QLatin1String("type")).toString() == QLatin1String("aud");
    const QJsonArray size = item.value(QLatin1String("size")).toArray();
    const QJsonArray cdn = item.value(QLatin1String("cdn")).toArray();
    // Index 0 is the normal file and index 1 the low one. Reading past the end of a short or
    // missing array is allowed and gives 0, and a size of 0 at index 1 tells Low() that there is
    // no low file.
    for (int i = 0; i < 2; ++i) {
        sizes[i] = size.at(i).toInt(0);
        hostMasks[i] = cdn.at(i).toInt(0);
    }
    const QJsonArray items = item.value(QLatin1String("items")).toArray();
    for (const QJsonValue& value : items) {
        const QJsonObject chapter = value.toObject();
        chapters.append({chapter.value(QLatin1String("name")).toString(),
                         chapter.value(QLatin1String("time")).toInt(0)});
    }
    captions = CaptionTrack::FromItem(item);
    sheet = PreviewSheet::FromItem(item);
    sound = LessonSound::FromItem(item);
    grabGesture(Qt::TapAndHoldGesture);

    // The row's first item is the title line (name, time, icon); the bar goes under it and
    // the mark after the name, so both follow the row's direction.
    auto* rows = static_cast<QBoxLayout*>(layout());
    QWidget* titleRow = rows->itemAt(0)->widget();
    watchedMark = new QLabel(QString(QChar(0x2713)), titleRow);
    watchedMark->setObjectName(QStringLiteral("watchedMark"));
    watchedMark->setStyleSheet(QStringLiteral("font-size: 13px; color: #FFF"));
    watchedMark->setContentsMargins(4, 0, 4, 0);
    watchedMark->hide();
    // Position 1 lies between the name and the stretch, so the mark stays beside the name and is
    // not pushed to the far end.
    static_cast<QBoxLayout*>(titleRow->layout())->insertWidget(1, watchedMark);
    watchedBar = new QProgressBar(this);
    watchedBar->setObjectName(QStringLiteral("watched"));
    watchedBar->setRange(0, 1000);
    watchedBar->setTextVisible(false);
    watchedBar->setFixedHeight(3);
    watchedBar->setStyleSheet(
        QStringLiteral("QProgressBar {border: none; background: rgba(255, 255, 255, 0.15)} "
                       "QProgressBar::chunk {background: #fe8d00}"));
    watchedBar->hide();
    // Position 1 puts the bar directly under the title row and above the description, if there is
    // one. The notes box is appended last.
    rows->insertWidget(1, watchedBar);
    notesBox = new QWidget(this);
    auto* notesLayout = new QVBoxLayout(notesBox);
    notesLayout->setContentsMargins(0, 3, 0, 0);
    notesLayout->setSpacing(0);
    notesBox->hide();
    rows->addWidget(notesBox);
}

void WMedia::SetNotes(const QList<Notes::Note>& notes)
{
    // Replaces all notes rather than merging. Only direct children are looked up, which are the
    // rows added below.
    for (WNote* old : notesBox->findChildren<WNote*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Later: a menu of the old row may still be returning into it.
        old->hide();
        old->deleteLater();
    }
    for (const Notes::Note& note : notes)
        notesBox->layout()->addWidget(new WNote(note.id, id, note.time, note.text, notesBox));
    notesBox->setVisible(!notes.isEmpty());
}

void WMedia::SetWatched(const Watched& parts)
{
    // Stored before Done() is asked, since that call takes no argument and has to judge by the
    // row's own state.
    watched = parts;
    const bool done = Done();
    const int seconds = watched.Seconds(duration);
    watchedMark->setVisible(done);
    // The bar is for lessons begun but not finished; a finished one shows the mark instead.
    // Without a known duration there is no share to draw.
    watchedBar->setVisible(!done && seconds > 0 && duration > 0);
    watchedBar->setValue(qRound(watched.Share(duration) * 1000));
    const QString text = Watched::Text(watched.Share(duration), done);
    watchedMark->setToolTip(text);
    watchedBar->setToolTip(text);
}

QString WMedia::Describe() const
{
    const QString described = WContent::Describe();
    // An unwatched lesson adds nothing, so a screen reader is spared a zero share on each row.
    if (watched.Seconds(duration) <= 0)
        return described;
    return described + QCoreApplication::translate("WContent", ", ")
        + Watched::Text(watched.Share(duration), Done());
}

bool WMedia::Low() const
{
    // The low file is used only when the setting asks for it and the lesson has one. Otherwise the
    // normal file is taken, also while there are no settings yet.
    return CONFS && CONFS->vlow && sizes[1] != 0;
}

QString WMedia::File() const
{
    // The name is the id in hexadecimal, 24 digits for 12 bytes, with an L before the extension
    // for the low file. Both variants can therefore lie in one folder.
    return folder.absoluteFilePath(QString::fromLatin1(id.toHex())
                                   + (Low() ? QLatin1String("L.zarn") : QLatin1String(".zarn")));
}

// Returns the new row's number in the downloads table, or -1 when the insert failed.
int WMedia::AddDownload()
{
    // Asked once, so that the table row and the call to the Shell describe the same variant.
    const bool low = Low();
    Shell* shell = Shell::Of(this);
    QSqlQuery query;
    query.prepare(QStringLiteral(
        "INSERT INTO downloads (lid, cid, mid, low, size, name) VALUES (?, ?, ?, ?, ?, ?)"));
    query.addBindValue(shell ? shell->CourseLid() : QByteArray());
    query.addBindValue(shell ? shell->CourseCid() : QByteArray());
    query.addBindValue(id);
    query.addBindValue(low ? 1 : 0);
    query.addBindValue(sizes[low ? 1 : 0]);
    query.addBindValue(title);
    if (!query.exec()) // already queued: the unique index refuses the row
        return -1;
    const int row = query.lastInsertId().toInt();
    // The Shell hears of the download only after the insert worked, because it needs the row
    // number.
    if (shell)
        shell->Queued(row, id, low ? 1 : 0, sizes[low ? 1 : 0], title);
    return row;
}

QMenu* WMedia::BuildMenu()
{
    const QFileInfo file(File());
    // A missing file counts as 0 bytes. With a size of 100, nothing on disk offers only the
    // download, 40 bytes offer both entries, and 100 bytes offer only the deletion. Size 0 with no
    // file leaves the menu empty.
    const qint64 onDisk = file.exists() ? file.size() : 0;
    auto* menu = new QMenu(this);
    if (onDisk < sizes[Low() ? 1 : 0])
        menu->addAction(new WAction(tr("Add to Download List"), menu, [this] { AddDownload(); }));
    if (file.exists())
        menu->addAction(new WAction(tr("Delete File"), menu, [this] {
            auto* dialog = new WDialog(this);
            dialog->Button(tr("Cancel"), nullptr);
            dialog->Button(tr("Delete File"), [this] {
                // Looked up when the button is pressed. The deletion is left to the Shell and not
                // done on the file here.
                if (Shell* shell = Shell::Of(this))
                    shell->Remove(this);
            });
            dialog->Message(tr("Delete %1 File?").arg(LibraryText::Isolated(title).toHtmlEscaped()),
                            true);
        }));
    return menu;
}

void WMedia::Menu(const QPoint& globalPosition)
{
    QMenu* menu = BuildMenu();
    // There may be nothing to offer, and then no empty frame pops up.
    if (!menu->isEmpty())
        menu->exec(globalPosition);
    menu->deleteLater();
}

bool WMedia::event(QEvent* event)
{
    // Long presses come through here thanks to grabGesture() in the constructor. A press that
    // RowPress handles does not reach the mouse handlers of the base class.
    bool result = false;
    if (RowPress::Handle(
            this, event, [this] { Activate(); }, [this](const QPoint& at) { Menu(at); }, &result))
        return result;
    // Painting, style and layout events still need the frame's own handling.
    return QFrame::event(event);
}
