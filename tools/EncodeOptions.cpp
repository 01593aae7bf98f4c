/*
 * Declares the four options with their defaults, registers them with a command's parser and turns
 * the parsed text into LessonEncoder::Options. Add must run, and the parser must have processed
 * the command line, before AnySet or Read ask it for values.
 */
#include "EncodeOptions.h"

EncodeOptions::EncodeOptions()
    : crf(QStringLiteral("crf"), QStringLiteral("Video quality, 0 to 51 (lower is better)."),
          QStringLiteral("N"), QStringLiteral("23"))
    , preset(QStringLiteral("preset"), QStringLiteral("libx264 speed preset."),
             QStringLiteral("NAME"), QStringLiteral("veryfast"))
    , height(QStringLiteral("max-height"), QStringLiteral("Largest picture height."),
             QStringLiteral("N"), QStringLiteral("720"))
    , bitrate(QStringLiteral("audio-bitrate"),
              QStringLiteral("AAC bit rate in kbit/s (default 96 for mono, 128 for stereo)."),
              QStringLiteral("KBITS"), QStringLiteral("0"))
{
}

void EncodeOptions::Add(QCommandLineParser& parser) const
{
    parser.addOptions({crf, preset, height, bitrate});
}

bool EncodeOptions::AnySet(const QCommandLineParser& parser) const
{
    return parser.isSet(crf) || parser.isSet(preset) || parser.isSet(height)
        || parser.isSet(bitrate);
}

QString EncodeOptions::Read(const QCommandLineParser& parser, LessonEncoder::Options* options) const
{
    bool ok[3] = {true, true, true};
    options->crf = parser.value(crf).toInt(&ok[0]);
    options->preset = parser.value(preset);
    options->maxHeight = parser.value(height).toInt(&ok[1]);
    // Typed in kbit/s but kept in bit/s, so 96 becomes 96000. The default 0 stays 0, which Check
    // lets through and Encode takes as a choice by channel count.
    options->audioBitrate = parser.value(bitrate).toInt(&ok[2]) * 1000;
    if (!ok[0] || !ok[1] || !ok[2])
        return QStringLiteral("numbers expected");
    return LessonEncoder::Check(*options);
}
