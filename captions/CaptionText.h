// The text of a caption file from its bytes: which encoding it is in and its characters.
//
// In order: an encoding the publisher names (--caption-encoding); a byte order mark (UTF-8,
// UTF-16 LE/BE); bytes that are valid UTF-8; else the legacy code page uchardet detects, with
// the track's language as a hint. Subtitle files of Arabic-script languages (Farsi above all)
// are most often Windows-1256 and short ones fool a detector: for such a language Windows-1256
// is read when it gives Arabic script, the detector's answer only when that gives Arabic
// script and Windows-1256 does not.
// With no usable answer at all, Windows-1252 (a superset of Latin-1) is read.
//
// Static functions without state; any thread.
#pragma once

#include <QByteArray>
#include <QString>

class CaptionText
{
public:
    struct Result
    {
        QString text; // without a byte order mark
        QByteArray encoding; // the name of the encoding read: "UTF-8", "windows-1256", ...
    };

    // `lang`: the track's BCP 47 tag or empty; `forced`: an encoding name or empty.
    static Result Decode(const QByteArray& bytes, const QString& lang,
                         const QByteArray& forced = QByteArray());
    // Whether Decode can read text in the encoding named so (QTextCodec knows it).
    static bool IsKnownEncoding(const QByteArray& name);
    // Whether bytes are valid UTF-8 throughout.
    static bool IsUtf8(const QByteArray& bytes);
};
