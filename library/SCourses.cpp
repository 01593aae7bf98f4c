/*
 * Lists the library's courses as rows and filters them by the search text. Fill builds a new body
 * from the database and puts it in place even when the query fails or finds nothing; Search then
 * only shows or hides the rows of that body.
 */
#include "SCourses.h"

#include "Shell.h"
#include "WCourse.h"
#include "Watched.h"
#include "widgets/BButton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

SCourses::SCourses(Shell* shell, QWidget* parent)
    : WSPane(parent)
    , shell(shell)
{
    // With `back` hidden, RowKeys::Back returns false, so Escape and Backspace on a row go on to
    // the window.
    back->hide();
    title->setText(tr("Courses List"));
    downloadButton = new BButton(QStringLiteral("download"), tr("Scheduled Downloads"), 18, 30);
    settingButton = new BButton(QStringLiteral("setting"), tr("Settings"), 18, 30);
    rowLayout->addWidget(downloadButton);
    rowLayout->addWidget(settingButton);
}

// Also returns false when no course is listed. The join leaves out a course whose `lid` has no row
// in `licenses`.
bool SCourses::Fill()
{
    CloseSearch();
    auto* body = new QWidget;
    contentLayout = new QVBoxLayout(body);
    contentLayout->setContentsMargins(15, 15, 15, 15);
    contentLayout->setSpacing(15);

    // Never-opened courses (no `last`) come after every opened one.
    QSqlQuery query(
        QStringLiteral("SELECT c.lid, c.cid, c.path, c.info, c.data FROM courses AS c JOIN "
                       "licenses AS l ON c.lid = l.lid ORDER BY (c.last IS NULL OR c.last = ''), "
                       "c.last DESC"));
    // Retry fills the list again as going home does.
    if (shell ? shell->DbError(query.lastError(), [s = shell] { s->Home(); })
              : query.lastError().isValid()) {
        // The empty body replaces the old rows, so none from an earlier fill stay after an error.
        SetContent(body);
        return false;
    }
    // Only the courses with watched lessons have their documents read for the share.
    QSet<QByteArray> watched;
    // If this query fails, the loop doesn't run and the rows simply get no share.
    QSqlQuery played(QStringLiteral("SELECT DISTINCT lid, cid FROM watched"));
    while (played.next())
        watched.insert(played.value(0).toByteArray() + played.value(1).toByteArray());
    int rows = 0;
    while (query.next()) {
        const QJsonObject info
            = QJsonDocument::fromJson(query.value(3).toString().toUtf8()).object();
        const QByteArray lid = query.value(0).toByteArray();
        const QByteArray cid = query.value(1).toByteArray();
        auto* row = new WCourse(shell, lid, cid, query.value(2).toString(), info);
        if (watched.contains(lid + cid))
            row->SetShare(Watched::CourseShare(
                lid, cid, QJsonDocument::fromJson(query.value(4).toByteArray()).array()));
        contentLayout->addWidget(row);
        ++rows;
    }
    if (rows)
        contentLayout->addStretch(1);
    SetContent(body);
    return rows > 0;
}

// Case counts in the comparison, so the text must come in the same case as the rows' `name` and
// `desc`. Empty text shows every row again.
void SCourses::Search(const QString& text)
{
    for (QObject* child : content->children())
        if (auto* row = qobject_cast<WCourse*>(child))
            row->setVisible(text.isEmpty() || row->name.indexOf(text, 0, Qt::CaseSensitive) >= 0
                            || row->desc.indexOf(text, 0, Qt::CaseSensitive) >= 0);
}
