// Argument strings of the audio and video filter graphs and the audio output format chosen
// from the device and the settings. Pure functions, shared by the decoder and its tests.
#pragma once

#include <QAudioFormat>
#include <QString>
#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
}

class FilterArgs
{
public:
    // Numbers for "atempo", "avolume" and the filter commands: up to 6 significant digits.
    static QString Number(double value);

    // The channel mask of a decoder's layout; a layout by count only (the container does not
    // say the channel order) gets the default order for that count.
    static uint64_t ChannelMask(const AVChannelLayout& layout);

    // "ain": "sample_rate=%1:sample_fmt=%2:channel_layout=0x%3:time_base=%4/%5".
    static QString AudioSource(int sampleRate, const char* sampleFormat, uint64_t channelMask,
                               int timeBaseNum, int timeBaseDen);

    // The output format: the device's preferred format with codec "audio/pcm", the channel
    // count (1 when `mono`), `rate` when nonzero, and the sample type of `sample` ("Int16",
    // "Int32", "Float", "UInt8", anything else = the device's own), normalised to a type the
    // filter graph can produce.
    static QAudioFormat Output(QAudioFormat preferred, int channels, const QString& sample,
                               int rate, bool mono);

    // FFmpeg's interleaved sample-format name for a normalised output format ("s16", "s32",
    // "u8", "flt").
    static QString SampleName(const QAudioFormat& format);

    // "aformat": "sample_rates=%1:sample_fmts=%2:channel_layouts=%3c".
    static QString AudioFormat(const QAudioFormat& format);

    // "vin": "width=%1:height=%2:pix_fmt=%3:sar=%4/%5:time_base=%6/%7".
    static QString VideoSource(int width, int height, int pixelFormat, int sarNum, int sarDen,
                               int timeBaseNum, int timeBaseDen);

    // Scaler of "vscale" by video quality: 3 "neighbor", 2 "bilinear", otherwise "bicubic".
    static QString Scaler(int quality);

    // "vscale": "w=%1:h=%2:force_original_aspect_ratio=decrease:flags=%3".
    static QString VideoScale(int width, int height, int quality);
};
