// A video surface: the widget that shows the frames the player hands out. Not a QObject; the
// concrete surfaces are widgets (MVideoC, software; MVideoG, OpenGL) that only draw the frame
// on screen. Placing, showing and taking frames are the same for both and live here.
//
// Thread: interface thread only (asserted). The surface owns the frame on screen and frees it
// when it is replaced or on destruction.
#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

extern "C" {
struct AVFrame;
}

class MVideo
{
public:
    virtual ~MVideo();
    MVideo(const MVideo&) = delete;
    MVideo& operator=(const MVideo&) = delete;

    // Before the application object exists, in a process that will draw video only with the
    // software surface: Qt's X11 platform then does not load its OpenGL integration (Mesa's
    // software OpenGL: about 50 MiB resident, and the time to load it), which it would load
    // for every window although nothing draws with it. Unless the environment chose one.
    static void WithoutOpenGL();
    // Once the platform has read its choice (after the application object is made): the
    // variable WithoutOpenGL put into the environment leaves it again, so that the programs
    // the player starts (a browser, the restart) get the environment the player was given.
    static void ForgetEnvironment();
    // False after WithoutOpenGL: the OpenGL surface cannot be made in this process.
    static bool OpenGLAvailable();

    // Places the surface in the player area; the frame is drawn over all of it.
    void Size(const QPoint& position, const QSize& size);
    // Width 0 hides the surface; otherwise shows it and drops the current frame (black until
    // the next one).
    void Show(int width, int height);
    // Takes ownership of `frame` (the caller must not touch it afterwards), frees the previous
    // one and redraws.
    void Paint(AVFrame* frame);

protected:
    // When a new frame reaches the screen. The software surface draws it at once, in Paint;
    // the OpenGL surface schedules an update, which QOpenGLWidget composes with the window.
    enum class Redraw { Now, Later };

    // `widget` is the surface itself (the concrete class passes *this), so it lives exactly as
    // long as this base.
    MVideo(QWidget& widget, Redraw redraw);

    // The frame on screen, owned; nullptr: black.
    AVFrame* frame = nullptr;

private:
    // Replaces the frame on screen (nullptr drops it).
    void Replace(AVFrame* next);

    QWidget& widget;
    const Redraw redraw;
};
