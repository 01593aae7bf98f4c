/*
 * Holds the single frame on screen and hands it to the widget. Paint and Show swap it through
 * Replace, then ask for a redraw, and the concrete surface reads it while painting. Separately,
 * two process-wide flags record whether OpenGL was ruled out through the environment.
 */
#include "MVideo.h"

#include <QByteArray>
#include <QThread>
#include <QWidget>
#include <QtGlobal>
#include <atomic>

namespace {
std::atomic<bool> withoutOpenGL {false};
std::atomic<bool> variablePut {false}; // WithoutOpenGL set the variable, the user did not
const char Variable[] = "QT_XCB_GL_INTEGRATION";
} // namespace

extern "C" {
#include <libavutil/frame.h>
}

MVideo::MVideo(QWidget& widget, Redraw redraw)
    : widget(widget)
    , redraw(redraw)
{
}

MVideo::~MVideo()
{
    av_frame_free(&frame);
}

void MVideo::Size(const QPoint& position, const QSize& size)
{
    widget.move(position);
    widget.setFixedSize(size);
}

void MVideo::Show(int width, int)
{
    Q_ASSERT(QThread::currentThread() == widget.thread());
    // Hiding returns before Replace, so the frame stays held until a later Show or Paint.
    if (!width) {
        widget.hide();
        return;
    }
    Replace(nullptr);
    widget.show();
    widget.update();
}

void MVideo::Paint(AVFrame* next)
{
    // Frames come from the decoder through a queued signal; the widget may be touched here only.
    Q_ASSERT(QThread::currentThread() == widget.thread());
    Replace(next);
    if (redraw == Redraw::Now)
        widget.repaint();
    else
        widget.update();
}

void MVideo::Replace(AVFrame* next)
{
    av_frame_free(&frame);
    frame = next;
}

void MVideo::WithoutOpenGL()
{
    if (!qEnvironmentVariableIsSet(Variable)) {
        qputenv(Variable, "none");
        variablePut = true;
    }
    // A user's own "none" rules OpenGL out as well; any other value of theirs leaves it available.
    withoutOpenGL = qgetenv(Variable) == "none";
}

void MVideo::ForgetEnvironment()
{
    if (variablePut.exchange(false))
        qunsetenv(Variable);
}

bool MVideo::OpenGLAvailable()
{
    return !withoutOpenGL;
}
