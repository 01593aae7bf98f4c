/*
 * Shows a box with a picture, time and chapter for a moment on a slider. The event filter sends
 * pointer moves to Point, which turns the column into a second, and At shows the box at once if
 * PictureAt has a picture. If not, the `rest` timer leads to Rest, which calls `ask`; the answer
 * arrives in Frame, is kept in `made` and is shown if `wanted` is still that second. Glance enters
 * the same path from a second instead of a column.
 */
#include "WPreview.h"

#include "model/LibraryText.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int RestMs = 30; // the pointer counts as resting after this long without a move
constexpr int GlanceMs = 1500;
// 48 MiB: at 4 bytes a pixel, about 218 pictures of 320 by 180.
constexpr int MadeBytes = 48 << 20; // decoder pictures kept per lesson

} // namespace

WPreview::WPreview(QSlider* slider, QWidget* parent)
    : QFrame(parent)
    , slider(slider)
    , made(MadeBytes)
{
    setObjectName(QStringLiteral("preview"));
    setAttribute(Qt::WA_TransparentForMouseEvents); // the slider under it keeps the pointer
    setStyleSheet(QStringLiteral("#preview { background: rgba(0, 0, 0, 200); border: 1px solid "
                                 "#aaa; } QLabel { color: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    picture = new QLabel(this);
    picture->setAlignment(Qt::AlignCenter);
    text = new QLabel(this);
    text->setAlignment(Qt::AlignCenter);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(picture);
    layout->addWidget(text);
    hide();
    // Without tracking, a widget gets move events only while a mouse button is down.
    slider->setMouseTracking(true);
    slider->installEventFilter(this);
    rest.setSingleShot(true);
    rest.setInterval(RestMs);
    connect(&rest, &QTimer::timeout, this, &WPreview::Rest);
    glance.setSingleShot(true);
    glance.setInterval(GlanceMs);
    connect(&glance, &QTimer::timeout, this, [this] { Point(-1); });
}

void WPreview::Lesson(const PreviewSheet& lessonSheet, const QString& lessonSheetFile,
                      const QString& lessonCacheFile, const QList<Chapter>& lessonChapters)
{
    // Must come first: it takes the new ticket and empties the state that the next lines fill.
    Clear();
    sheet = lessonSheet;
    sheetFile = lessonSheet.Valid() ? lessonSheetFile : QString();
    cacheFile = lessonCacheFile;
    chapters = lessonChapters;
}

void WPreview::Clear()
{
    ++ticket; // answers for the lesson before are dropped from here on
    sheet = PreviewSheet();
    sheetFile.clear();
    cacheFile.clear();
    sheetImage = QImage();
    sheetRead = false;
    chapters.clear();
    made.clear();
    rest.stop();
    glance.stop();
    At(-1, 0);
}

void WPreview::Glance(int second)
{
    // The inverse of the mapping in Point: on a slider from 0 to 100 that is 200 pixels wide,
    // second 50 gives column 100. A right-to-left layout flips the direction, and an inverted
    // appearance flips it back.
    const int x = QStyle::sliderPositionFromValue(
        slider->minimum(), slider->maximum(), qBound(slider->minimum(), second, slider->maximum()),
        slider->width(),
        slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft));
    // Hides the box and stops both timers, so that isVisible below tells whether this second had a
    // picture.
    Point(-1);
    wanted = second;
    wantedX = x;
    At(second, x);
    if (!isVisible())
        rest.start();
    glance.start();
}

bool WPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == slider) {
        switch (event->type()) {
        case QEvent::MouseMove:
            Point(int(static_cast<QMouseEvent*>(event)->localPos().x()));
            break;
        // Hiding counts as leaving, so the box does not outlast the slider.
        case QEvent::Leave:
        case QEvent::Hide:
            Point(-1);
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// A negative column, or a slider with an empty range, means no moment and hides the box. On a
// slider from 0 to 600 that is 300 pixels wide, column 100 means second 200.
void WPreview::Point(int x)
{
    glance.stop();
    if (x < 0 || slider->maximum() <= slider->minimum()) {
        wanted = -1;
        rest.stop();
        At(-1, 0);
        return;
    }
    wanted = QStyle::sliderValueFromPosition(
        slider->minimum(), slider->maximum(), qBound(0, x, slider->width()), slider->width(),
        slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft));
    wantedX = x;
    At(wanted, x);
    rest.start(); // restarted by every move: the decoder is asked once the pointer rests
}

// Asks only for a second that is not on show yet, and never for a lesson with a valid sheet.
void WPreview::Rest()
{
    if (wanted >= 0 && shown != wanted && !sheet.Valid() && !cacheFile.isEmpty() && ask)
        ask(ticket, cacheFile, wanted);
}

void WPreview::Frame(quint64 answerTicket, int second, const QImage& image)
{
    if (answerTicket != ticket)
        return; // another lesson (or none) is shown now
    if (image.isNull())
        return; // not cached yet: asked again when the pointer rests there later
    // The cache owns the image and counts its bytes as the cost. It may drop older pictures to
    // make room, and PictureAt then finds nothing for their seconds.
    made.insert(second, new QImage(image), int(image.sizeInBytes()));
    // If the pointer has moved on, the picture is only stored for a later visit.
    if (second == wanted)
        At(wanted, wantedX);
}

QImage WPreview::PictureAt(int second)
{
    if (sheet.Valid()) {
        if (!sheetRead) {
            // Set before the file is read, so a bad sheet is tried once and not at each pointer
            // move.
            sheetRead = true;
            // A sheet that is missing, damaged or smaller than the document says shows
            // nothing.
            const QImage image(sheetFile);
            if (image.width() >= sheet.SheetWidth() && image.height() >= sheet.SheetHeight())
                sheetImage = image;
        }
        return sheetImage.isNull() ? QImage() : sheetImage.copy(sheet.Tile(sheet.TileOf(second)));
    }
    // Returned by value, because the cache may delete its own image at a later insert.
    const QImage* image = made.object(second);
    return image ? *image : QImage();
}

void WPreview::At(int second, int x)
{
    const QImage image = second >= 0 ? PictureAt(second) : QImage();
    if (image.isNull()) {
        shown = -1;
        hide();
        return;
    }
    picture->setPixmap(QPixmap::fromImage(image));
    picture->setFixedSize(image.size());
    QString line = LibraryText::Duration(second);
    const Chapter* under = nullptr;
    // The last match wins, so the chapters must be in order of time.
    for (const Chapter& chapter : qAsConst(chapters))
        if (chapter.time <= second)
            under = &chapter;
    if (under && !under->name.isEmpty())
        line += QStringLiteral(" \u00B7 ") + LibraryText::Isolated(under->name);
    // Cut to the picture's width, so a long name does not widen the box.
    text->setText(text->fontMetrics().elidedText(line, Qt::ElideRight, image.width()));
    // Must precede the move, which uses the new width and height.
    adjustSize();
    // Centred over the pointer, within the parent, just above the slider.
    QWidget* area = parentWidget();
    const QPoint at = slider->mapTo(area, QPoint(x, 0));
    // With a parent 800 wide and a box 164 wide, pointer column 40 gives 0 instead of -42, and 780
    // gives 636 instead of 698. The inner qMax keeps the upper bound from going negative when the
    // box is wider than the parent.
    move(qBound(0, at.x() - width() / 2, qMax(0, area->width() - width())),
         qMax(0, at.y() - height() - 4));
    shown = second;
    raise();
    show();
}
