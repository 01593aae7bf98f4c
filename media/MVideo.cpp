#include "MVideo.h"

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
