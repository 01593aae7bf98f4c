#include "MVideo.h"

#include <QByteArray>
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
    if (!qEnvironmentVariableIsSet(Variable)) {
        qputenv(Variable, "none");
        variablePut = true;
    }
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
