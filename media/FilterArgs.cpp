/*
 * Turns stream and device properties into the option text that FFmpeg's filters parse, and settles
 * the format of the audio output. No call keeps state; they meet only through their results.
 * AudioSource takes a mask such as ChannelMask returns, while AudioFormat describes a format
 * already normalised by Output and asks SampleName for its sample type.
 */
#include "FilterArgs.h"

QString FilterArgs::Number(double value)
{
    // QString::number ignores the locale, so the decimal separator stays a point; a comma would
    // end the filter's arguments. 1.0 / 3 gives 0.333333 and 1.0 gives 1.
    return QString::number(value, 'g', 6);
}

uint64_t FilterArgs::ChannelMask(const AVChannelLayout& layout)
{
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        return layout.u.mask;
    AVChannelLayout fallback;
    av_channel_layout_default(&fallback, layout.nb_channels);
    // The union holds a mask only in native order. Two channels give 0x3; a count without a
    // default layout stays unspecified and gives 0.
    const uint64_t mask = fallback.order == AV_CHANNEL_ORDER_NATIVE ? fallback.u.mask : 0;
    av_channel_layout_uninit(&fallback);
    return mask;
}

QString FilterArgs::AudioSource(int sampleRate, const char* sampleFormat, uint64_t channelMask,
                                int timeBaseNum, int timeBaseDen)
{
    // The mask is written in base 16 to match the literal 0x before it.
    return QStringLiteral("sample_rate=%1:sample_fmt=%2:channel_layout=0x%3:time_base=%4/%5")
        .arg(sampleRate)
        .arg(QString::fromLatin1(sampleFormat))
        .arg(QString::number(channelMask, 16))
        .arg(timeBaseNum)
        .arg(timeBaseDen);
}

QAudioFormat FilterArgs::Output(QAudioFormat format, int channels, const QString& sample, int rate,
                                bool mono)
{
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setChannelCount(mono ? 1 : channels);
    if (rate)
        format.setSampleRate(rate);
    else if (format.sampleRate() <= 0)
        format.setSampleRate(44100); // a device that tells no rate (the sound server is away)
    if (sample == QLatin1String("Int16")) {
        format.setSampleType(QAudioFormat::SignedInt);
        format.setSampleSize(16);
    } else if (sample == QLatin1String("Int32")) {
        format.setSampleType(QAudioFormat::SignedInt);
        format.setSampleSize(32);
    } else if (sample == QLatin1String("Float")) {
        format.setSampleType(QAudioFormat::Float);
    } else if (sample == QLatin1String("UInt8")) {
        format.setSampleType(QAudioFormat::UnSignedInt);
    }
    // Runs after the choice above so that size and type agree: Float and UInt8 set no size there.
    // A device's own 24-bit signed format becomes 16-bit, since SampleName tells only 32 from the
    // rest.
    switch (format.sampleType()) {
    case QAudioFormat::Unknown:
        format.setSampleType(QAudioFormat::SignedInt);
        format.setSampleSize(16);
        break;
    case QAudioFormat::SignedInt:
        if (format.sampleSize() != 32)
            format.setSampleSize(16);
        break;
    case QAudioFormat::UnSignedInt:
        format.setSampleSize(8);
        break;
    case QAudioFormat::Float:
        format.setSampleSize(32);
        break;
    }
    return format;
}

QString FilterArgs::SampleName(const QAudioFormat& format)
{
    switch (format.sampleType()) {
    case QAudioFormat::SignedInt:
        return format.sampleSize() == 32 ? QStringLiteral("s32") : QStringLiteral("s16");
    case QAudioFormat::UnSignedInt:
        return QStringLiteral("u8");
    case QAudioFormat::Float:
        return QStringLiteral("flt");
    case QAudioFormat::Unknown:
        break;
    }
    return QStringLiteral("s16");
}

QString FilterArgs::AudioFormat(const QAudioFormat& format)
{
    // The trailing c makes FFmpeg read the number as a channel count: 48000 Hz, 16-bit stereo
    // gives sample_rates=48000:sample_fmts=s16:channel_layouts=2c.
    return QStringLiteral("sample_rates=%1:sample_fmts=%2:channel_layouts=%3c")
        .arg(format.sampleRate())
        .arg(SampleName(format))
        .arg(format.channelCount());
}

QString FilterArgs::VideoSource(int width, int height, int pixelFormat, int sarNum, int sarDen,
                                int timeBaseNum, int timeBaseDen)
{
    return QStringLiteral("width=%1:height=%2:pix_fmt=%3:sar=%4/%5:time_base=%6/%7")
        .arg(width)
        .arg(height)
        .arg(pixelFormat)
        .arg(sarNum)
        .arg(sarDen)
        .arg(timeBaseNum)
        .arg(timeBaseDen);
}

QString FilterArgs::Scaler(int quality)
{
    if (quality == 3)
        return QStringLiteral("neighbor");
    if (quality == 2)
        return QStringLiteral("bilinear");
    return QStringLiteral("bicubic");
}

QString FilterArgs::VideoScale(int width, int height, int quality)
{
    // With decrease, width and height are limits rather than the result: 1920x1080 with square
    // pixels scaled into 800x800 comes out as 800x450.
    return QStringLiteral("w=%1:h=%2:force_original_aspect_ratio=decrease:flags=%3")
        .arg(width)
        .arg(height)
        .arg(Scaler(quality));
}
