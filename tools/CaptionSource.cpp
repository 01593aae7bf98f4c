/*
 * Turns caption files and the text subtitle streams inside a media file into tracks of sorted cues
 * that do not overlap. Names are matched first: BelongsTo pairs a caption file with a recording
 * and gets the language from the name through Tag, which also normalises the language stored in a
 * stream. ReadFile picks a parser by suffix, while ReadStreams decodes packets with FFmpeg; both
 * pass their cues through Tidy before counting what was kept. A track that ends up without cues is
 * still returned, with its error text set, so callers can tell a bad source from an absent one.
 */
#include "CaptionSource.h"

#include "captions/CaptionText.h"
#include "captions/SubRip.h"
#include "captions/SubStation.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// A caption file larger than this is no lecture's captions: it is not read.
constexpr qint64 MaxFile = 64 << 20;

// ISO 639-2 codes (bibliographic and terminology) of languages that also have a two-letter
// code, as Matroska and MP4 files tag their streams.
const QHash<QString, QString>& ThreeLetter()
{
    static const QHash<QString, QString> codes {
        {"ara", "ar"}, {"aze", "az"}, {"ben", "bn"}, {"bul", "bg"}, {"cat", "ca"}, {"ces", "cs"},
        {"cze", "cs"}, {"chi", "zh"}, {"zho", "zh"}, {"dan", "da"}, {"deu", "de"}, {"ger", "de"},
        {"dut", "nl"}, {"nld", "nl"}, {"ell", "el"}, {"gre", "el"}, {"eng", "en"}, {"est", "et"},
        {"fas", "fa"}, {"per", "fa"}, {"fin", "fi"}, {"fra", "fr"}, {"fre", "fr"}, {"heb", "he"},
        {"hin", "hi"}, {"hrv", "hr"}, {"hun", "hu"}, {"hye", "hy"}, {"arm", "hy"}, {"ind", "id"},
        {"ita", "it"}, {"jpn", "ja"}, {"kat", "ka"}, {"geo", "ka"}, {"kaz", "kk"}, {"kor", "ko"},
        {"kur", "ku"}, {"lav", "lv"}, {"lit", "lt"}, {"msa", "ms"}, {"may", "ms"}, {"nor", "no"},
        {"nob", "nb"}, {"pol", "pl"}, {"por", "pt"}, {"pus", "ps"}, {"ron", "ro"}, {"rum", "ro"},
        {"rus", "ru"}, {"slk", "sk"}, {"slo", "sk"}, {"slv", "sl"}, {"spa", "es"}, {"srp", "sr"},
        {"swe", "sv"}, {"tam", "ta"}, {"tgk", "tg"}, {"tha", "th"}, {"tur", "tr"}, {"ukr", "uk"},
        {"urd", "ur"}, {"uzb", "uz"}, {"vie", "vi"}};
    return codes;
}

// Relies on bad lines being numbered from 1, so that 0 can mean nothing was rejected. The free
// text is substituted last: a percent sign followed by a digit inside it is then not taken for a
// placeholder.
QString Why(const WebVtt::Report& report)
{
    return report.firstBadLine ? QStringLiteral("no good cue (first bad line %1: %2)")
                                     .arg(report.firstBadLine)
                                     .arg(report.firstBad)
                               : QStringLiteral("no cue in it");
}

// FFmpeg's closing functions take the address of a pointer so they can null it. Here that only
// nulls the parameter's copy, which is enough because the unique_ptr is giving up its pointer
// anyway. The two deleters below work the same way.
struct InputCloser
{
    void operator()(AVFormatContext* s) const { avformat_close_input(&s); }
};
struct DecoderCloser
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Lets through only codecs whose decoded events carry text. Picture-based subtitles have nothing
// to put in a cue, so their streams produce no track.
bool TextSubtitles(AVCodecID id)
{
    return id == AV_CODEC_ID_SUBRIP || id == AV_CODEC_ID_TEXT || id == AV_CODEC_ID_WEBVTT
        || id == AV_CODEC_ID_ASS || id == AV_CODEC_ID_SSA || id == AV_CODEC_ID_MOV_TEXT;
}

} // namespace

// All in lower case, so a suffix must be lowered before it is looked up here. ReadFile names only
// vtt and srt and sends everything else to SubStation, so a new entry also needs its own branch
// there.
const QStringList& CaptionSource::Suffixes()
{
    static const QStringList suffixes {QStringLiteral("vtt"), QStringLiteral("srt"),
                                       QStringLiteral("ass"), QStringLiteral("ssa")};
    return suffixes;
}

// For the recording "intro.mp4", "intro.srt" matches with an empty language, "intro.pt_BR.srt"
// matches with "pt-BR", and "intro2.srt" does not match. The comparison of base names is
// case-sensitive. The early refusals leave lang untouched, whereas a refused middle part has
// already set it to empty, so lang is meaningful only when the result is true.
bool CaptionSource::BelongsTo(const QString& captionName, const QString& mediaName, QString* lang)
{
    const QFileInfo caption(captionName);
    if (!Suffixes().contains(caption.suffix().toLower()))
        return false;
    const QString base = caption.completeBaseName();
    const QString media = QFileInfo(mediaName).completeBaseName();
    if (base == media) {
        lang->clear();
        return true;
    }
    // The dot is part of the prefix; without it "intro2.en.srt" would count as belonging to
    // "intro".
    if (!base.startsWith(media + QLatin1Char('.')))
        return false;
    const QString part = base.mid(media.size() + 1);
    *lang = Tag(part);
    // A part that is no language ("intro.old.srt") is another name, not this recording's.
    return !lang->isEmpty()
        || QRegularExpression(QStringLiteral("^(und|mul|zxx|mis)$"),
                              QRegularExpression::CaseInsensitiveOption)
               .match(part)
               .hasMatch();
}

// Gives a tag with conventional case, or an empty string when the code names no single language or
// any part is malformed. "eng" becomes "en", and "zho_hans_cn" becomes "zh-Hans-CN": the
// underscores turn into hyphens, the table maps "zho", and the other parts get their case by
// length. An empty code fails the first pattern, and a trailing hyphen leaves an empty part that
// fails the second.
QString CaptionSource::Tag(const QString& code)
{
    const QStringList parts
        = code.trimmed().replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    static const QRegularExpression language(QStringLiteral("^[A-Za-z]{2,3}$"));
    static const QRegularExpression subtag(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    if (!language.match(parts[0]).hasMatch())
        return QString();
    QString first = parts[0].toLower();
    if (first == QLatin1String("und") || first == QLatin1String("mul")
        || first == QLatin1String("zxx") || first == QLatin1String("mis"))
        return QString();
    // A code missing from the table maps to itself, so two-letter codes and three-letter ones
    // without a short form pass through.
    first = ThreeLetter().value(first, first);
    QStringList tag {first};
    for (int i = 1; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if (!subtag.match(p).hasMatch())
            return QString();
        if (p.size() == 2)
            tag.append(p.toUpper()); // region
        else if (p.size() == 4 && p[0].isLetter())
            tag.append(p.left(1).toUpper() + p.mid(1).toLower()); // script
        else
            tag.append(p.toLower());
    }
    return tag.join(QLatin1Char('-'));
}

// Gives the language's own name for display, or the tag itself when Qt does not recognise it.
// "de-DE" gives "Deutsch (Deutschland)".
QString CaptionSource::Label(const QString& tag)
{
    if (tag.isEmpty())
        return QString();
    const QStringList parts = tag.split(QLatin1Char('-'));
    const QLocale locale(tag);
    // QLocale reads what it does not know as the "C" locale (or English, for "en_US").
    if (locale.language() == QLocale::C || QLocale(parts[0]).language() == QLocale::C
        || QLocale(parts[0]).language() != locale.language())
        return tag;
    // Only a final two-character part counts as a region, so a script as in "zh-Hans" adds no
    // country to the name.
    const bool region = parts.size() > 1 && parts.last().size() == 2;
    QString name;
    if (locale.language() == QLocale::English)
        // Qt names "en" after its default country ("American English").
        name = region ? locale.nativeLanguageName() : QStringLiteral("English");
    else
        name = locale.nativeLanguageName();
    if (name.isEmpty())
        return tag;
    if (region && locale.language() != QLocale::English && !locale.nativeCountryName().isEmpty())
        name += QStringLiteral(" (%1)").arg(locale.nativeCountryName());
    // Many languages write their own name in lower case, as in "français"; the label starts with a
    // capital.
    return name.left(1).toUpper() + name.mid(1);
}

// Afterwards starts strictly increase, each cue ends after it starts, and none runs into the next.
// A negative lengthMs means the length is unknown and nothing is cut to it. With a length of 9000,
// cues 0-5000, 3000-4000 and 8000-12000 become 0-3000, 3000-4000 and 8000-9000.
QList<Cue> CaptionSource::Tidy(QList<Cue> cues, qint64 lengthMs)
{
    // A stable sort keeps cues with equal starts in their source order, which is the order their
    // texts are joined in below.
    std::stable_sort(cues.begin(), cues.end(),
                     [](const Cue& a, const Cue& b) { return a.start < b.start; });
    QList<Cue> tidy;
    for (Cue cue : cues) {
        if (lengthMs >= 0 && cue.start >= lengthMs)
            continue;
        if (lengthMs >= 0)
            cue.end = qMin(cue.end, lengthMs);
        // Must follow the clamp to the length, so that the final end is what gets tested.
        if (cue.end <= cue.start)
            continue;
        if (!tidy.isEmpty() && tidy.last().start == cue.start) {
            // Shown together from one moment: one cue, so that lines do not stack twice.
            Cue& same = tidy.last();
            same.text += QLatin1Char('\n') + cue.text;
            same.end = qMax(same.end, cue.end);
            continue;
        }
        // This cannot leave the earlier cue empty: equal starts were merged above, so its start
        // lies strictly before this one.
        if (!tidy.isEmpty() && tidy.last().end > cue.start)
            tidy.last().end = cue.start;
        tidy.append(cue);
    }
    return tidy;
}

// Failures are reported in track.error, with origin and lang filled in either way.
CaptionSource::Track CaptionSource::ReadFile(const QString& path, const QString& origin,
                                             const QString& lang, const QByteArray& encoding,
                                             qint64 lengthMs)
{
    Track track;
    track.origin = origin;
    track.lang = lang;
    QFile file(path);
    // Checked before the file is read, since readAll below loads it whole. A missing file has size
    // 0 and passes, then fails at the open.
    if (file.size() > MaxFile) {
        track.error = QStringLiteral("larger than %1 MB; not read").arg(MaxFile >> 20);
        return track;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        track.error = QStringLiteral("cannot read it: ") + file.errorString();
        return track;
    }
    const CaptionText::Result text = CaptionText::Decode(file.readAll(), lang, encoding);
    track.encoding = text.encoding;
    const QString suffix = QFileInfo(path).suffix().toLower();
    QList<Cue> cues;
    if (suffix == QLatin1String("vtt"))
        cues = WebVtt::Read(text.text.toUtf8(), &track.report, lengthMs);
    else if (suffix == QLatin1String("srt"))
        cues = SubRip::Read(text.text, &track.report, lengthMs);
    else
        cues = SubStation::Read(text.text, &track.report, lengthMs);
    track.cues = Tidy(cues, lengthMs);
    // Counted after Tidy, so two cues merged into one count once, and those cut away by the length
    // do not count.
    track.report.kept = track.cues.size();
    if (track.cues.isEmpty())
        track.error = Why(track.report);
    return track;
}

// An empty list means the file could not be opened or probed, or has no text subtitle stream that
// can be decoded.
QList<CaptionSource::Track> CaptionSource::ReadStreams(const QString& path, const QString& origin,
                                                       qint64 lengthMs)
{
    QList<Track> tracks;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return tracks;
    // Takes ownership only now because a failed open has already freed the context.
    std::unique_ptr<AVFormatContext, InputCloser> in(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return tracks;

    struct Stream
    {
        int index;
        std::unique_ptr<AVCodecContext, DecoderCloser> decoder;
        Track track;
        QList<Cue> cues;
        int events = 0;
    };
    std::vector<Stream> streams;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = in->streams[i];
        st->discard = AVDISCARD_ALL; // only the captions are read
        if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE
            || !TextSubtitles(st->codecpar->codec_id))
            continue;
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        std::unique_ptr<AVCodecContext, DecoderCloser> decoder(codec ? avcodec_alloc_context3(codec)
                                                                     : nullptr);
        if (!decoder || avcodec_parameters_to_context(decoder.get(), st->codecpar) < 0)
            continue;
        // The decoder needs the stream's time base to interpret packet times.
        decoder->pkt_timebase = st->time_base;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
            continue;
        // Switched back on only once the decoder is open, so a stream that failed any step above
        // stays discarded.
        st->discard = AVDISCARD_DEFAULT;
        Stream s {int(i), std::move(decoder), Track(), {}, 0};
        const AVDictionaryEntry* language = av_dict_get(st->metadata, "language", nullptr, 0);
        s.track.lang = language ? Tag(QString::fromUtf8(language->value)) : QString();
        s.track.origin = QStringLiteral("%1 stream %2").arg(origin).arg(i);
        streams.push_back(std::move(s));
    }
    // Saves reading through the whole recording when there is nothing to collect.
    if (streams.empty())
        return tracks;

    // Container times may not begin at zero. This offset, in microseconds, is taken off each cue
    // so that times count from the start of the recording.
    const int64_t startUs = in->start_time != AV_NOPTS_VALUE ? in->start_time : 0;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    // One packet is reused for the whole loop, so every path has to unref it before the next read.
    // A read error ends the loop just as the end of the file does, and the cues gathered so far
    // are kept.
    while (packet && av_read_frame(in.get(), packet.get()) >= 0) {
        const auto it = std::find_if(streams.begin(), streams.end(), [&](const Stream& s) {
            return s.index == packet->stream_index;
        });
        if (it == streams.end()) {
            av_packet_unref(packet.get());
            continue;
        }
        Stream& s = *it;
        const int event = ++s.events; // what the report calls a line: the stream's nth event
        // Counts every rejected event but remembers only the first reason. Events are numbered
        // from 1, as Why expects.
        auto bad = [&s, event](const QString& why) {
            ++s.track.report.dropped;
            if (!s.track.report.firstBadLine) {
                s.track.report.firstBadLine = event;
                s.track.report.firstBad = why;
            }
        };
        const AVRational base = in->streams[s.index]->time_base;
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        AVSubtitle sub {};
        int got = 0;
        const int r = avcodec_decode_subtitle2(s.decoder.get(), &sub, &got, packet.get());
        // An event that decodes without error but yields nothing is skipped without being counted
        // as dropped, though it still uses up an event number.
        if (r < 0 || !got) {
            if (r < 0)
                bad(QStringLiteral("cannot be decoded"));
            av_packet_unref(packet.get());
            continue;
        }
        QStringList lines;
        for (unsigned k = 0; k < sub.num_rects; ++k) {
            const AVSubtitleRect* rect = sub.rects[k];
            QString text;
            if (rect->type == SUBTITLE_ASS && rect->ass)
                text = SubStation::EventText(QString::fromUtf8(rect->ass));
            else if (rect->type == SUBTITLE_TEXT && rect->text)
                text = WebVtt::Escape(QString::fromUtf8(rect->text).trimmed());
            if (!text.isEmpty())
                lines.append(text);
        }
        Cue cue;
        cue.text = lines.join(QLatin1Char('\n'));
        const bool timed = pts != AV_NOPTS_VALUE;
        if (timed) {
            // In milliseconds: a pts of 12500 in a 1/1000 base, with a container start of 500000
            // microseconds and no display delay, gives 12500 - 500 = 12000.
            cue.start = av_rescale_q(pts, base, AVRational {1, 1000}) - startUs / 1000
                + sub.start_display_time;
            // The decoder's display time is used when it is a real span; zero or the UINT32_MAX
            // marker falls back to the packet's duration. If that is zero too, the cue is rejected
            // below for not ending after its start.
            const int64_t shown = sub.end_display_time > sub.start_display_time
                    && sub.end_display_time != UINT32_MAX
                ? int64_t(sub.end_display_time) - sub.start_display_time
                : av_rescale_q(packet->duration, base, AVRational {1, 1000});
            cue.end = cue.start + shown;
        }
        // The rectangles' text has been copied into lines by now, so the decoder's buffers can go.
        avsubtitle_free(&sub);
        av_packet_unref(packet.get());
        if (!timed || cue.start < 0)
            bad(QStringLiteral("missing timestamp"));
        else if (cue.end <= cue.start)
            bad(QStringLiteral("ends before it starts"));
        else if (WebVtt::Plain(cue.text).trimmed().isEmpty())
            bad(QStringLiteral("empty cue"));
        else if (!WebVtt::IsShowable(cue.text))
            bad(QStringLiteral("not text"));
        else if (lengthMs >= 0 && cue.start >= lengthMs)
            bad(QStringLiteral("starts after the lesson ends"));
        else
            s.cues.append(cue);
    }
    for (Stream& s : streams) {
        Track& track = s.track;
        track.cues = Tidy(s.cues, lengthMs);
        track.report.kept = track.cues.size();
        if (track.cues.isEmpty())
            track.error = Why(track.report);
        tracks.append(track);
    }
    return tracks;
}
