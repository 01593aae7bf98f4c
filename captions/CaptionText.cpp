#include "CaptionText.h"

#include <QTextCodec>

#include <memory>

#include <uchardet/uchardet.h>

namespace {

// Languages written in Arabic script, whose legacy files are nearly always Windows-1256.
bool ArabicScript(const QString& lang)
{
    const QString base = lang.section(QLatin1Char('-'), 0, 0).toLower();
    return base == QLatin1String("fa") || base == QLatin1String("ar") || base == QLatin1String("ur")
        || base == QLatin1String("ps") || base == QLatin1String("ckb")
        || base == QLatin1String("ku");
}

// Whether most letters of a text are Arabic-script letters.
bool MostlyArabic(const QString& text)
{
    int letters = 0, arabic = 0;
    for (QChar c : text) {
        if (!c.isLetter())
            continue;
        ++letters;
        const ushort u = c.unicode();
        arabic += (u >= 0x0600 && u <= 0x06ff) || (u >= 0xfb50 && u <= 0xfdff)
            || (u >= 0xfe70 && u <= 0xfeff);
    }
    return letters > 0 && arabic * 2 > letters;
}

// uchardet's answer ("WINDOWS-1256", "ISO-8859-6", "" when unsure).
QByteArray Detect(const QByteArray& bytes)
{
    std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), &uchardet_delete);
    if (!detector)
        return QByteArray();
    if (uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())) != 0)
        return QByteArray();
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get()));
}

QString Read(QTextCodec* codec, const QByteArray& bytes)
{
    // No header state: a BOM of this codec is read, not shown.
    QTextCodec::ConverterState state(QTextCodec::DefaultConversion);
    QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return text;
}

} // namespace

bool CaptionText::IsKnownEncoding(const QByteArray& name)
{
    return !name.trimmed().isEmpty() && QTextCodec::codecForName(name.trimmed()) != nullptr;
}

bool CaptionText::IsUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

CaptionText::Result CaptionText::Decode(const QByteArray& bytes, const QString& lang,
                                        const QByteArray& forced)
{
    auto as = [&bytes](const QByteArray& name, int skip = 0) {
        QTextCodec* codec = QTextCodec::codecForName(name);
        Q_ASSERT(codec);
        return Result {Read(codec, bytes.mid(skip)), codec->name()};
    };
    if (IsKnownEncoding(forced))
        return as(forced.trimmed());
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return as("UTF-8", 3);
    // UTF-32 LE's mark starts as UTF-16 LE's does; subtitle files are not written in it.
    if (bytes.startsWith("\xFF\xFE"))
        return as("UTF-16LE", 2);
    if (bytes.startsWith("\xFE\xFF"))
        return as("UTF-16BE", 2);
    if (IsUtf8(bytes))
        return as("UTF-8");

    const QByteArray detected = Detect(bytes);
    QTextCodec* codec = detected.isEmpty() ? nullptr : QTextCodec::codecForName(detected);
    // A detector may take legacy bytes for UTF-8 or UTF-16 that they are not (checked above).
    if (codec && (codec->mibEnum() == 106 || codec->name().startsWith("UTF-")))
        codec = nullptr;
    // Short Farsi lines fool the detector (it answers ISO-8859-6 or -7 for a few words):
    // Windows-1256 is taken whenever it reads the text as Arabic script, the detector's
    // answer only when it does and Windows-1256 does not.
    if (ArabicScript(lang)) {
        const Result arabic = as("windows-1256");
        if (MostlyArabic(arabic.text) || !codec || !MostlyArabic(Read(codec, bytes)))
            return arabic;
    }
    if (!codec)
        return as("windows-1252");
    return Result {Read(codec, bytes), codec->name()};
}
