// One queued file of the download list: close button, name, percentage, and the spinner and
// error icon when needed. For the keyboard it is a row of its page: Up and Down move between
// rows, Delete removes the file from the list as the close button does. A removed row stays alive,
// hidden, for the life of the page, because late reports of the worker may still name it.
//
// Threads: main thread only.
#pragma once

#include <QByteArray>
#include <QWidget>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class SDownloads;
class WLoad;

class WDownload : public QWidget
{
    Q_OBJECT

public:
    WDownload(SDownloads* owner, int id, const QByteArray& lid, const QByteArray& cid,
              const QByteArray& mid, int low, int size, const QString& name);

    // Spinner on (false) or off (true); hides the error icon.
    void Pause(bool paused);
    // Shows the error icon with a tooltip (none when empty).
    void Error(const QString& toolTip);
    // Hides the error icon.
    void ClearError();

    // The file's name in the course folder: hex mid, "L" for the low variant, ".zarn".
    QString FileName() const;

    int id;
    int size; // media bytes without the header
    int low; // non-zero for the low-complexity variant
    int state = 0; // 0 waiting, -1 interrupted, > 0 failed with that code
    QByteArray lid, cid, mid;
    QLabel* status; // the percentage
    QLabel* errorIcon = nullptr; // created on the first error
    WLoad* spinner = nullptr; // created on first use
    QHBoxLayout* layout;
    SDownloads* owner;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
