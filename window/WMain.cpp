#include "WMain.h"

#include "base/Configs.h"
#include "exams/MExam.h"
#include "exams/MText.h"
#include "player/LTime.h"
#include "player/MCaption.h"
#include "player/MError.h"
#include "player/MImage.h"
#include "player/MLoad.h"
#include "player/WFoot.h"
#include "player/WHead.h"
#include "player/WLoad.h"
#include "player/WLogo.h"
#include "player/WPreview.h"
#include "player/WSlider.h"
#include "widgets/BButton.h"
#include "widgets/MVideoC.h"
#include "widgets/MVideoG.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVariantAnimation>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
}

WMain::WMain()
    : sideIcon(QStringLiteral(":/img/side.svg"))
    , sideOnIcon(QStringLiteral(":/img/side_on.svg"))
    , sideOnVIcon(QStringLiteral(":/img/side_on_v.svg"))
{
    setObjectName(QStringLiteral("main"));
    setMinimumSize(250, 197);
    setAttribute(Qt::WA_Hover);
    logo = new WLogo(this);
    head = new WHead(this);
}

void WMain::Init()
{
    picture = new MImage(this);
    loading = new MLoad(this);
    exam = new MExam(this);
    text = new MText(this);
    sideButton = new BButton(QStringLiteral("side_on"), tr("Toggle Sidebar"), 22, 34);
    sideButton->setParent(this);
    sideButton->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 0.4); border-radius: 3px"));
    sideButton->hide();
    error = new MError(this);
    captions = new MCaption(this);
    captions->show(); // made after the area was shown; transparent while nothing shows
    foot = new WFoot(this);
    // Whoever shows or hides the footer, a cue stays above it.
    foot->installEventFilter(this);
    preview = new WPreview(foot->slider, this);
    flash = new QLabel(this);
    flash->setObjectName(QStringLiteral("flash"));
    flash->setAlignment(Qt::AlignCenter);
    flash->setWordWrap(true);
    flash->setStyleSheet(QStringLiteral(
        "background: rgba(0, 0, 0, 0.7); color: white; border-radius: 4px; padding: 8px 14px"));
    flash->hide();
    flashTimer.setSingleShot(true);
    flashTimer.setInterval(5000);
    connect(&flashTimer, &QTimer::timeout, flash, &QWidget::hide);

    logo->raise();
    head->raise();
    controlsReady = true;
    HideAll();
    SideIcons();
    resizeEvent(nullptr);
}

const QIcon& WMain::SideIcon() const
{
    if (!sideVisible)
        return sideIcon;
    return narrow ? sideOnVIcon : sideOnIcon;
}

void WMain::SideIcons()
{
    if (!controlsReady)
        return;
    sideButton->setIcon(SideIcon());
    foot->sideButton->setIcon(SideIcon());
}

void WMain::Surface()
{
    // The OpenGL surface needs the platform's OpenGL, left unloaded when the player started
    // with the software surface: switched on since, it applies from the next start.
    const bool gpu = CONFS->vgpu && MVideo::OpenGLAvailable(), hwd = CONFS->vhwd;
    const int quality = CONFS->vquality;
    if (surface && gpu == surfaceGpu && hwd == surfaceHwd && quality == surfaceQuality)
        return;
    delete surfaceWidget; // also the surface: the same object
    surface = nullptr;
    surfaceWidget = nullptr;
    if (gpu) {
        auto* g = new MVideoG(this);
        g->setAttribute(Qt::WA_OpaquePaintEvent);
        surface = g;
        surfaceWidget = g;
    } else {
        auto* c = new MVideoC(this);
        surface = c;
        surfaceWidget = c;
    }
    surfaceWidget->setAutoFillBackground(false);
    surfaceWidget->lower();
    surfaceWidget->hide();
    surfaceGpu = gpu;
    surfaceHwd = hwd;
    surfaceQuality = quality;
    resizeEvent(nullptr);
}

void WMain::HideAll()
{
    mediaStarted = false;
    if (loading)
        loading->Stop();
    for (QWidget* layer :
         std::initializer_list<QWidget*> {error, exam, text, picture, foot, sideButton, flash})
        if (layer)
            layer->hide();
    if (surface)
        surface->Show(0, 0);
}

void WMain::Flash(const QString& text)
{
    if (!flash)
        return;
    flash->setText(text);
    flash->show();
    flash->raise();
    PlaceFlash();
    flashTimer.start();
}

void WMain::PlaceFlash()
{
    const int w = qMin(width() - 40, 520);
    flash->setFixedWidth(qMax(100, w));
    flash->adjustSize();
    flash->move((width() - flash->width()) / 2, head->height() + 12);
}

void WMain::resizeEvent(QResizeEvent*)
{
    const int w = width(), h = height();
    logo->resize(w, h);
    head->resize(w, head->height());
    if (!controlsReady)
        return;
    if (surface && videoWidth > 0 && videoHeight > 0) {
        const int fw = int(std::lround(double(h) * videoWidth / videoHeight));
        const int fh = int(std::lround(double(videoHeight) * w / videoWidth));
        if (h < fh)
            surface->Size(QPoint((w - fw) / 2, 0), QSize(fw, h));
        else
            surface->Size(QPoint(0, (h - fh) / 2), QSize(w, fh));
    }
    for (QWidget* layer :
         std::initializer_list<QWidget*> {loading, exam, text, picture, error, captions})
        layer->resize(w, h);
    sideButton->move(w - 48, h - CornerBand);
    if (flash->isVisible())
        PlaceFlash();
    foot->move(0, h - foot->height());
    foot->resize(w, foot->height());
}

bool WMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == foot && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        captions->SetBottom(event->type() == QEvent::Show ? foot->height() : 0);
    return QFrame::eventFilter(watched, event);
}

void WMain::Controls(bool show)
{
    if (!controlsReady)
        return;
    bool visible = true;
    if (!show) {
        // A keyboard user working the header's or the footer's buttons keeps them shown.
        const QWidget* focus = QApplication::focusWidget();
        if (focus && (head->isAncestorOf(focus) || foot->isAncestorOf(focus))) {
            idleTicks = 0;
            return;
        }
        if (idleTicks++ != 2)
            return;
        visible = false;
    } else {
        idleTicks = 0;
    }
    foot->setVisible(visible && mediaStarted);
    if (head->isHidden() != visible)
        return;
    head->setVisible(visible);
    setCursor(!visible && window()->isFullScreen() ? Qt::BlankCursor : Qt::ArrowCursor);
}

void WMain::Paint(AVFrame* frame)
{
    Q_ASSERT(QThread::currentThread() == thread()); // frames arrive through queued signals
    if (surface)
        surface->Paint(frame);
    else
        av_frame_free(&frame);
    if (!loading->isHidden())
        loading->Stop();
}

void WMain::Loading(double progress, const QString& status)
{
    logo->hide();
    error->hide();
    if (progress < 1) {
        loading->hidden = false;
        loading->ring->Show(progress);
        loading->label->setText(status);
        loading->label->setVisible(!status.isEmpty());
        loading->helpButton->setVisible(!status.isEmpty());
        loading->show();
    } else if (!loading->isHidden()) {
        loading->Stop();
    }
}
