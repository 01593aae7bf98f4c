// The player area: a stack of full-size layers over the video surface (picture, loading,
// exam, text and error panels), the logo screen, the header bar and the footer with the
// playback controls. It places the layers and the surface, shows and hides the controls, and
// takes the decoder's frames and loading progress.
//
// Thread: interface thread only; frames and progress arrive through queued signals.
#pragma once

#include "player/AreaLayout.h"
#include <QFrame>
#include <QIcon>
#include <QTimer>

extern "C" {
struct AVFrame;
}

class BButton;
class QLabel;
class MCaption;
class MError;
class MExam;
class MImage;
class MLoad;
class MText;
class MVideo;
class WFoot;
class WPreview;
class WHead;
class WLogo;

class WMain : public QFrame
{
    Q_OBJECT

public:
    static constexpr int CornerBand = AreaLayout::CornerBand; // see AreaLayout

    WMain();

    // Builds the layers once; the window calls it after the side panel.
    void Init();
    // Hides every layer and the surface.
    void HideAll();
    // true: show the controls; false: one idle tick (the third in a row hides them).
    void Controls(bool show);
    // A decoded frame for the surface, which takes ownership.
    void Paint(AVFrame* frame);
    // Buffering progress below 1 shows the loading panel; 1 hides it.
    void Loading(double progress, const QString& text);
    // A short message at the top of the area (a change the learner should know of, such as the
    // sound moving to another output), hidden again after a few seconds or by HideAll.
    void Flash(const QString& text);
    // Makes the video surface, or replaces it when the video settings changed since it was
    // made (course opening).
    void Surface();
    // The side-panel toggle icon for the current arrangement.
    const QIcon& SideIcon() const;
    // Places the layers and the surface for the current size.
    void Layout() { resizeEvent(nullptr); }
    // Gives both side toggles the icon of the current arrangement (once the controls exist).
    void SideIcons();

    bool controlsReady = false;
    bool narrow = false;
    bool sideVisible = true;
    bool surfaceGpu = false, surfaceHwd = false;
    int surfaceQuality = 0;
    bool mediaStarted = false;
    int videoWidth = 0, videoHeight = 0;
    int idleTicks = 0;
    QString courseImage;
    MVideo* surface = nullptr;
    QWidget* surfaceWidget = nullptr; // the same surface as a widget
    MLoad* loading = nullptr;
    // The captions over the surface and the picture; kept clear of the footer while it shows.
    MCaption* captions = nullptr;
    MImage* picture = nullptr;
    WHead* head = nullptr;
    WFoot* foot = nullptr;
    WPreview* preview = nullptr; // the position slider's preview, over the footer
    MError* error = nullptr;
    MText* text = nullptr;
    MExam* exam = nullptr; // built by the exam panel's construction
    WLogo* logo = nullptr;
    BButton* sideButton = nullptr;
    QLabel* flash = nullptr;
    QTimer flashTimer; // single shot: hides `flash`
    QIcon sideIcon, sideOnIcon, sideOnVIcon; // panel hidden / beside / below

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceFlash();
};
