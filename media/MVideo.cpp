/*
 * Owns one AVFrame, freeing it on replacement, and keeps a process-wide OpenGL switch.
 */
#include "MVideo.h"

#include <QByteArray>
#include <QtGlobal>
#include <atomic>

namespace {
std::atomic<bool> withoutOpenGL {false};
}

extern "C" {
#include <libavutil/frame.h>
}

MVideo::~MVideo()
{
    av_frame_free(&frame);
}

void MVideo::Replace(AVFrame* next)
{
    av_frame_free(&frame);
    frame = next;
}

void MVideo::WithoutOpenGL()
{
    // A value already in the environment wins, so the flag follows what is read back.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    withoutOpenGL = qgetenv("QT_XCB_GL_INTEGRATION") == "none";
}

bool MVideo::OpenGLAvailable()
{
    return !withoutOpenGL;
}
