// The text viewer over the player area: a page of rich text with pictures (reading material,
// download lists). Pictures sit centred in blocks of their own and shrink to the panel's width.
//
// The page's HTML comes from the course server, so the viewer reads pictures only from the
// course's image folder and opens only web and mail links, in the system's browser; it never
// loads a local file because a page names it.
#pragma once

#include <QDir>
#include <QList>
#include <QTextBrowser>
#include <QTextFragment>

class MText : public QTextBrowser
{
    Q_OBJECT

public:
    explicit MText(QWidget* parent);

    // Shows a page: the title as a heading over the body's HTML.
    void Show(const QString& title, const QString& html);

    // Only pictures inside this folder (the course's image folder) are shown.
    QDir folder;
    QList<QTextFragment> images; // the page's picture fragments, in document order

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    // Rescales the pictures; may be called with no event.
    void resizeEvent(QResizeEvent* event) override;

private:
    // The picture fragments of the document as it stands.
    QList<QTextFragment> Pictures() const;
    // The file a picture reference names when it lies inside the image folder, else empty.
    QString Local(const QString& name) const;
    // Opens a clicked link when it is a web or mail address; follows anchors of the page.
    void Link(const QUrl& url);
};
