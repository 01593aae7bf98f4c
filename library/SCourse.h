// The course page: the open course's segments and contents, searchable, rebuilt from the
// course document at every opening.
#pragma once

#include "WSPane.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

class QPushButton;
class Watched;
class WMedia;

class SCourse : public WSPane
{
    Q_OBJECT

public:
    explicit SCourse(QWidget* parent = nullptr);

    // Rebuilds the body from the course folder, the info object, the item list and the
    // owner's user document, and shows the page.
    void Course(const QDir& folder, const QJsonObject& info, const QJsonArray& items,
                const QJsonObject& user);

    void Search(const QString& text) override;

    // The back button: closes the open course unless an exam is running.
    void Back();

    // The lesson row of an id on the page now, or null (rows are rebuilt at every opening:
    // callers look them up by id and keep no pointer).
    WMedia* Lesson(const QByteArray& id) const;
    // What of a lesson of the page's course was watched, while it plays and after it stops:
    // its row, its segment's count and Continue follow.
    void Watch(const QByteArray& lid, const QByteArray& cid, const QByteArray& mid,
               const Watched& parts);
    // Continue: the lesson last played in this course, at its resume position, started as a
    // click starts it. Nothing when no lesson of the page was played.
    void Continue();
    // Shows Continue when a lesson of the page was played.
    void ContinueShown();
    // Reads the course's notes again and puts them under their lessons.
    void ShowNotes();

    QByteArray lid, cid; // the course on the page (set by the window before Course)
    QPushButton* continueButton;
};
