// One course of the courses list: a click opens it, a right click or a long press opens the
// course menu (web pages, storage folder, deleting files or the course).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QProgressBar;
class Shell;

class WCourse : public QWidget
{
    Q_OBJECT

public:
    WCourse(Shell* shell, const QByteArray& lid, const QByteArray& cid, const QString& path,
            const QJsonObject& info);

    // The course menu at a screen position.
    void Menu(const QPoint& globalPosition);
    // The menu: Continue once a lesson was played, Export Notes once there are notes, the web
    // pages, the storage folder and the two deletions (the caller runs or deletes it).
    QMenu* BuildMenu();
    // Points the course at another folder; its files are not moved.
    void ChangePath(const QString& folder);
    // Confirmation dialogs of the two destructive entries (opened at once).
    void DeleteFiles();
    // With notes of the course it asks whether to keep them; its watched parts go with it.
    void DeleteCourse();
    // Writes the course's notes as Markdown; false (its dialog open) when it could not.
    bool ExportNotes(const QString& file);

    // The access segment a course's info object carries, or 32 zeros when it is not 32
    // lowercase hexadecimal digits (it becomes part of web and content addresses).
    static QByteArray AccessSegment(const QJsonObject& info);

    // What a click does: opens the course.
    void Activate();
    // Shows the course's share watched (0 to 1) under its description.
    void SetShare(double share);

    Shell* shell; // the window that holds the list (it outlives its rows)
    QLabel* nameLabel;
    QLabel* shareLabel; // hidden until a lesson was watched
    QProgressBar* shareBar;
    QString title; // the name as given
    QString name; // lower case: search key, tooltip, dialog text
    QString desc; // lower case: search key
    QString path;
    QByteArray lid;
    QByteArray cid;
    QByteArray accessSegment;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
