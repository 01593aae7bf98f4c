// The re-encoding options that `quillon pack --encode` and `quillon course make` share
// (--crf, --preset, --max-height, --audio-bitrate): declared, parsed and checked in one place.
#pragma once

#include "LessonEncoder.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

class EncodeOptions
{
public:
    EncodeOptions();

    // Adds the four options to a command's parser.
    void Add(QCommandLineParser& parser) const;
    // Whether any of them was given.
    bool AnySet(const QCommandLineParser& parser) const;
    // Reads them into *options; a message when one is not a number or out of range, else empty.
    QString Read(const QCommandLineParser& parser, LessonEncoder::Options* options) const;

private:
    QCommandLineOption crf, preset, height, bitrate;
};
