// A video surface: the widget that shows the frames the player hands out. Not a QObject; the
// concrete surfaces are widgets (MVideoC, software; MVideoG, OpenGL).
//
// Thread: interface thread only. The surface owns the frame on screen and frees it when it is
// replaced or on destruction.
#pragma once

#include <QPoint>
#include <QSize>

extern "C" {
struct AVFrame;
}

class MVideo
{
public:
    virtual ~MVideo();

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

    // Places the surface in the player area.
    virtual void Size(const QPoint& position, const QSize& size) = 0;
    // Width 0 hides the surface; otherwise shows it and drops the current frame (black until
    // the next one).
    virtual void Show(int width, int height) = 0;
    // Takes ownership of `frame`, frees the previous one and repaints.
    virtual void Paint(AVFrame* frame) = 0;

protected:
    // Replaces the frame on screen (nullptr drops it).
    void Replace(AVFrame* next);

    AVFrame* frame = nullptr;
};
