/*
 * Shows a course in the list and carries out what its menu offers, from opening web pages to
 * deleting the course. Presses and keys pass through RowPress and RowKeys and end in Activate() or
 * Menu(). The pair lid and cid identifies the course throughout: in the courses table, in Watched
 * and Notes, and in the calls to the Shell. BuildMenu() decides which entries appear from the
 * state at that moment, and the entries call back into this row, whose path and title they read
 * when chosen. Deletions wait for a button of a WDialog.
 */
#include "WCourse.h"

#include "Notes.h"
#include "RowKeys.h"
#include "RowPress.h"
#include "Shell.h"
#include "WAction.h"
#include "Watched.h"
#include "base/Globals.h"
#include "model/LibraryText.h"
#include "widgets/WDialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTapAndHoldGesture>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

WCourse::WCourse(Shell* shell, const QByteArray& lid, const QByteArray& cid, const QString& path,
                 const QJsonObject& info)
    : shell(shell)
    , path(path)
    , lid(lid)
    , cid(cid)
    , accessSegment(AccessSegment(info))
{
    setObjectName(QStringLiteral("course"));
    // Without this the widget gets no gesture events for a long press, and event() would have none
    // to pass to RowPress.
    grabGesture(Qt::TapAndHoldGesture);
    const QString infoName = info.value(QLatin1String("name")).toString();
    const QString infoDesc = info.value(QLatin1String("desc")).toString();
    // The given spelling is kept apart from the lower-case search key because the export file name
    // is made from it.
    title = infoName;
    name = infoName.toLower();
    desc = infoDesc.toLower();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    nameLabel = new QLabel(
        LibraryText::DirectionMark() + LibraryText::Isolated(LibraryText::Elide(infoName)), this);
    nameLabel->setObjectName(QStringLiteral("name"));
    nameLabel->setCursor(Qt::PointingHandCursor);
    nameLabel->setTextFormat(Qt::PlainText); // names are text, never markup
    nameLabel->setToolTip(LibraryText::PlainTip(name));
    layout->addWidget(nameLabel);
    auto* descLabel = new QLabel(QLatin1String("<div style='line-height: 1.1;'>")
                                     + LibraryText::Directed(LibraryText::WithoutFiles(infoDesc))
                                     + QLatin1String("</div>"),
                                 this);
    descLabel->setTextFormat(Qt::RichText);
    descLabel->setObjectName(QStringLiteral("desc"));
    // Clicks go to the row; links in the description never react.
    descLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    descLabel->setContentsMargins(0, 0, 0, 0);
    descLabel->setWordWrap(true);
    layout->addWidget(descLabel);
    shareBar = new QProgressBar(this);
    // The bar counts thousandths, finer than percent steps. It stays hidden until SetShare()
    // supplies a value.
    shareBar->setRange(0, 1000);
    shareBar->setTextVisible(false);
    shareBar->setFixedHeight(3);
    shareBar->setStyleSheet(
        QStringLiteral("QProgressBar {border: none; background: rgba(255, 255, 255, 0.15)} "
                       "QProgressBar::chunk {background: #fe8d00}"));
    shareBar->hide();
    layout->addWidget(shareBar);
    shareLabel = new QLabel(this);
    shareLabel->setObjectName(QStringLiteral("time"));
    shareLabel->hide();
    layout->addWidget(shareLabel);

    RowKeys::Setup(this);
    setAccessibleName(infoName);
    setAccessibleDescription(descLabel->text().isEmpty() ? QString()
                                                         : QTextDocumentFragment::fromHtml(
                                                               LibraryText::WithoutFiles(infoDesc))
                                                               .toPlainText()
                                                               .simplified());
}

void WCourse::Activate()
{
    if (shell)
        shell->Course(lid, cid);
}

void WCourse::SetShare(double share)
{
    shareLabel->setText(LibraryText::DirectionMark() + Watched::Text(share, false));
    // A share of 0.256 sets the bar to 256 of 1000.
    shareBar->setValue(qRound(share * 1000));
    shareLabel->show();
    shareBar->show();
    // The share goes in front of the description, so a screen reader says the progress before the
    // longer text. The separator is looked up in the WContent context, which shares its
    // translation with the content rows.
    const QString description = accessibleDescription();
    setAccessibleDescription(description.isEmpty() ? Watched::Text(share, false)
                                                   : Watched::Text(share, false)
                                     + QCoreApplication::translate("WContent", ", ") + description);
}

void WCourse::keyPressEvent(QKeyEvent* event)
{
    if (!RowKeys::Handle(this, event, [this] { Activate(); }))
        QWidget::keyPressEvent(event);
}

void WCourse::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    RowKeys::PaintMark(this);
}

// Static, so that code holding only the info object gets the same segment as this row. A value
// such as "ABC", or a missing one, yields the 32 zeros.
QByteArray WCourse::AccessSegment(const QJsonObject& info)
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    // Anything but 32 lowercase hexadecimal digits is not put into an address: 32 zeros stand
    // in (the server then refuses the request), the same in playback, the download list and
    // the course menu, so that an address never has an empty segment.
    const QString access = info.value(QLatin1String("access")).toString();
    return hex32.match(access).hasMatch() ? access.toLatin1() : QByteArray(32, '0');
}

QMenu* WCourse::BuildMenu()
{
    // The row is the menu's parent, so a menu that the caller neither runs nor deletes goes with
    // the row. The entries in turn belong to the menu.
    auto* menu = new QMenu(this);
    if (!Watched::Last(lid, cid).isEmpty())
        menu->addAction(new WAction(tr("Continue"), menu, [this] {
            // The third argument sets this apart from a plain click, which calls Course() with the
            // two ids alone.
            if (shell)
                shell->Course(lid, cid, true);
        }));
    if (Notes::Count(lid, cid) > 0)
        menu->addAction(new WAction(tr("Export Notes"), menu, [this] {
            // Characters that file systems reserve, the path separators among them, become
            // hyphens, so a title cannot point into another folder. "C/C++: Intro?" suggests
            // "C-C++- Intro-.md".
            QString base = title;
            base.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")),
                         QStringLiteral("-"));
            const QString file = QFileDialog::getSaveFileName(
                this, tr("Export Notes"),
                QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                    .filePath(base.trimmed() + QLatin1String(".md")),
                tr("Markdown (*.md)"));
            // An empty name means that the file dialog was cancelled.
            if (!file.isEmpty())
                ExportNotes(file);
        }));
    // The web entries capture these texts by value. The ids are raw bytes, and in hexadecimal they
    // need no escaping in an address.
    const QString hexLid = QString::fromLatin1(lid.toHex());
    const QString hexCid = QString::fromLatin1(cid.toHex());
    menu->addAction(new WAction(tr("Support Page"), menu, [hexLid, hexCid] {
        QDesktopServices::openUrl(QUrl(Web(QLatin1Char('/') + hexLid + QLatin1Char('/') + hexCid)));
    }));
    // The course id stands after "#", so it is a fragment: the browser keeps it for the page and
    // does not send it in the request. The path carries the access segment instead.
    menu->addAction(new WAction(tr("Download Page"), menu, [this, hexLid, hexCid] {
        QDesktopServices::openUrl(
            QUrl(Web(QLatin1Char('/') + hexLid + QLatin1Char('/')
                     + QString::fromLatin1(accessSegment) + QLatin1String("/#") + hexCid)));
    }));
    menu->addAction(new WAction(tr("Show Storage Location"), menu, [this] {
        // A local file address, so that a folder name is never taken for a web address.
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            return;
        // Reached when the system could not open the folder, for example because it is gone. The
        // path is then shown so that it can be copied.
        auto* dialog = new WDialog(this);
        // The button keeps its own copy, so it copies the path that the dialog shows even if the
        // course is pointed elsewhere meanwhile.
        const QString copy = path;
        dialog->Button(tr("Copy"), [copy] { QGuiApplication::clipboard()->setText(copy); });
        // Escaped because a folder name may hold "&" or "<", which would otherwise be read as
        // markup.
        dialog->Message(path.toHtmlEscaped(), true);
    }));
    menu->addAction(new WAction(tr("Change Storage Location"), menu, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose New Location"),
                                                                 path, QFileDialog::ShowDirsOnly);
        // Cancelling gives an empty text, which must not replace the stored path.
        if (!folder.isEmpty())
            ChangePath(folder);
    }));
    menu->addAction(new WAction(tr("Delete Files"), menu, [this] { DeleteFiles(); }));
    menu->addAction(new WAction(tr("Delete Course"), menu, [this] { DeleteCourse(); }));
    return menu;
}

void WCourse::Menu(const QPoint& globalPosition)
{
    QMenu* menu = BuildMenu();
    // exec() runs its own event loop and returns once the menu has closed. Deletion is left to the
    // main loop, so an entry that is still finishing its work is not destroyed under it.
    menu->exec(globalPosition);
    menu->deleteLater();
}

void WCourse::ChangePath(const QString& folder)
{
    // The field changes before the table does, so entries chosen later use the new folder whatever
    // the query returns.
    path = folder;
    QSqlQuery query;
    query.prepare(QStringLiteral("UPDATE courses SET path = ? WHERE lid = ? AND cid = ?"));
    // The values are bound by position and must follow the order of the question marks: path, lid,
    // cid.
    query.addBindValue(path);
    query.addBindValue(lid);
    query.addBindValue(cid);
    query.exec(); // a failure keeps the new path for this run only
}

// Removes the folder with everything in it, not just files the application put there. The course
// stays in the table and in the list.
void WCourse::DeleteFiles()
{
    auto* dialog = new WDialog(this);
    dialog->Button(tr("Cancel"), nullptr);
    // Fixed when the dialog opens, so a later ChangePath() cannot turn the confirmed deletion on
    // another folder.
    const QString folder = path;
    dialog->Button(tr("Delete Files"), [folder] {
        if (!folder.isEmpty()) // an empty path would name the working folder
            QDir(folder).removeRecursively();
    });
    dialog->Message(tr("Delete %1 Files?").arg(LibraryText::Isolated(name).toHtmlEscaped()), true);
}

// Removes the course from the table and the list but leaves its folder on disk; DeleteFiles() is
// the separate step for that.
void WCourse::DeleteCourse()
{
    auto* dialog = new WDialog(this);
    dialog->Button(tr("Cancel"), nullptr);
    // Shared by the buttons below, which differ only in keepNotes. The table row goes first, and
    // watched parts and notes are dropped only once that has succeeded, so a failed query loses
    // nothing.
    auto remove = [this](bool keepNotes) {
        QSqlQuery query;
        query.prepare(QStringLiteral("DELETE FROM courses WHERE lid=? AND cid=?"));
        query.addBindValue(lid);
        query.addBindValue(cid);
        if (query.exec()) { // a failure shows the course again at the rebuild, all kept
            Watched::Forget(lid, cid);
            if (!keepNotes)
                Notes::Forget(lid, cid);
        }
        // Going home is put off until control is back in the event loop, because rebuilding the
        // list can destroy this row while the button's callback is still running. With the row as
        // the timer's context, the call is dropped if the row goes first.
        Shell* home = shell;
        QTimer::singleShot(1, this, [home] {
            if (home)
                home->Home();
        });
    };
    // Counted when the dialog opens, since the number decides which buttons it offers. Without
    // notes there is no question about keeping them.
    const int notes = Notes::Count(lid, cid);
    if (notes == 0) {
        dialog->Button(tr("Delete Course"), [remove] { remove(false); });
        dialog->Message(tr("Delete %1 Course?").arg(LibraryText::Isolated(name).toHtmlEscaped()),
                        true);
        return;
    }
    // The learner's notes are theirs: kept for the course's return unless they say otherwise.
    dialog->Button(tr("Delete Notes Too"), [remove] { remove(false); });
    dialog->Button(tr("Keep Notes"), [remove] { remove(true); });
    dialog->Message(tr("Delete %1 Course With %2 Notes?")
                        .arg(LibraryText::Isolated(name).toHtmlEscaped())
                        .arg(notes),
                    true);
}

bool WCourse::ExportNotes(const QString& file)
{
    // Filled by Notes::Export() on failure and shown to the user. It is escaped there because an
    // error text can contain a file name.
    QString error;
    if (Notes::Export(lid, cid, file, &error))
        return true;
    auto* dialog = new WDialog(this);
    dialog->Button(tr("Cancel"), nullptr);
    dialog->Message(tr("Notes Not Exported. %1").arg(error.toHtmlEscaped()), true);
    return false;
}

bool WCourse::event(QEvent* event)
{
    // Presses, releases and gestures are offered to RowPress first. What it does not take must
    // reach QWidget::event(), or painting and key handling would stop.
    bool result = false;
    if (RowPress::Handle(
            this, event, [this] { Activate(); }, [this](const QPoint& at) { Menu(at); }, &result))
        return result;
    return QWidget::event(event);
}
