#include "CaptionRenderer.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstdarg>

extern "C" {
#include <ass/ass.h>
}

namespace {

// The family name the program's fonts carry (resources/font: fn.ttf regular, fb.ttf bold,
// both with Arabic script).
const char Family[] = "zuvado";

// Steps of the text's height as a share of the picture's height.
constexpr double SizeShares[CaptionStyle::Sizes] = {0.040, 0.052, 0.066, 0.082};

// ASS colours are &HAABBGGRR with AA the transparency (00 opaque).
QByteArray AssColor(QRgb rgb, int transparency)
{
    return QByteArrayLiteral("&H")
        + QByteArray::number((uint(transparency & 0xff) << 24) | (uint(qBlue(rgb)) << 16)
                                 | (uint(qGreen(rgb)) << 8) | uint(qRed(rgb)),
                             16)
              .rightJustified(8, '0')
              .toUpper();
}

// A cue's WebVTT settings ("line:10% align:start") as a map.
QHash<QString, QString> Settings(const QString& text)
{
    QHash<QString, QString> map;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int colon = part.indexOf(QLatin1Char(':'));
        if (colon > 0)
            map.insert(part.left(colon), part.mid(colon + 1));
    }
    return map;
}

// "45%" as 0.45; -1 when not a percentage in 0..100.
double Percent(const QString& value)
{
    if (!value.endsWith(QLatin1Char('%')))
        return -1;
    bool ok = false;
    const double p = value.chopped(1).toDouble(&ok);
    return ok && p >= 0 && p <= 100 ? p / 100 : -1;
}

} // namespace

int CaptionStyle::FontPixels(int height) const
{
    return qMax(8, int(std::lround(SizeShares[qBound(0, size, Sizes - 1)] * height)));
}

CaptionRenderer::CaptionRenderer()
{
    library = ass_library_init();
    if (!library)
        return;
    ass_set_message_cb(
        library, [](int, const char*, va_list, void*) {}, nullptr); // libass's notes are noise
    for (const char* name : {":/font/fn.ttf", ":/font/fb.ttf"}) {
        QFile font(QString::fromLatin1(name));
        if (!font.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = font.readAll(); // libass copies the data
        ass_add_font(library, name, bytes.constData(), bytes.size());
    }
    renderer = ass_renderer_init(library);
    if (!renderer)
        return;
    // Only the fonts given above: the same shaping on every machine.
    ass_set_fonts(renderer, nullptr, Family, ASS_FONTPROVIDER_NONE, nullptr, 0);
    ass_set_shaper(renderer, ASS_SHAPING_COMPLEX);
    ass_set_hinting(renderer, ASS_HINTING_NONE);
}

CaptionRenderer::~CaptionRenderer()
{
    if (renderer)
        ass_renderer_done(renderer);
    if (library)
        ass_library_done(library);
}

QByteArray CaptionRenderer::EventText(const QString& webvtt)
{
    QString out;
    out.reserve(webvtt.size() + 16);
    for (int i = 0; i < webvtt.size(); ++i) {
        const QChar c = webvtt.at(i);
        if (c == QLatin1Char('<')) {
            const int close = webvtt.indexOf(QLatin1Char('>'), i + 1);
            if (close < 0) { // not a tag: the rest is text
                out += QLatin1Char('<');
                continue;
            }
            // The tag's name: "i", "/b", "c.yellow" -> "c", "v Name" -> "v".
            QString tag = webvtt.mid(i + 1, close - i - 1);
            const int end = tag.indexOf(QRegularExpression(QStringLiteral("[ .\t]")));
            if (end >= 0)
                tag.truncate(end);
            const bool closing = tag.startsWith(QLatin1Char('/'));
            const QString name = closing ? tag.mid(1) : tag;
            if (name == QLatin1String("i") || name == QLatin1String("b")
                || name == QLatin1String("u"))
                out += QLatin1String("{\\") + name + (closing ? QLatin1Char('0') : QLatin1Char('1'))
                    + QLatin1Char('}');
            i = close;
            continue;
        }
        if (c == QLatin1Char('&')) {
            static const QList<QPair<QString, QChar>> references = {
                {QStringLiteral("&amp;"), QLatin1Char('&')},
                {QStringLiteral("&lt;"), QLatin1Char('<')},
                {QStringLiteral("&gt;"), QLatin1Char('>')},
                {QStringLiteral("&nbsp;"), QChar(0xa0)},
                {QStringLiteral("&lrm;"), QChar(0x200e)},
                {QStringLiteral("&rlm;"), QChar(0x200f)},
            };
            bool read = false;
            for (const auto& r : references)
                if (webvtt.midRef(i, r.first.size()) == r.first) {
                    out += r.second;
                    i += r.first.size() - 1;
                    read = true;
                    break;
                }
            if (!read)
                out += c;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\N");
        } else if (c == QLatin1Char('\r')) {
            continue;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('}')) {
            // A brace would open or close an override block: libass reads \{ and \} as the
            // characters themselves.
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\\')) {
            // A backslash would start an escape (\N, \h): a word joiner after it keeps it a
            // plain character.
            out += c;
            out += QChar(0x2060);
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

CaptionRenderer::Drawn CaptionRenderer::Render(const QList<Shown>& cues, QSize pixels, qreal ratio,
                                               int bottom, const CaptionStyle& style)
{
    if (!renderer || cues.isEmpty() || pixels.width() < 16 || pixels.height() < 16)
        return {};
    const int w = pixels.width(), h = pixels.height();
    bottom = qBound(0, bottom, h / 2);
    const int font = style.FontPixels(h);
    const int margin = qMax(4, font / 2); // between the text and the edges
    const int line = int(font * 1.25);

    // One style for every cue; the box (BorderStyle 3) is drawn in the outline colour.
    QByteArray outline, back;
    int border = 1, outlineWidth = qMax(1, font / 14), shadow = qMax(1, font / 20);
    switch (style.background) {
    case CaptionStyle::None:
        outline = AssColor(qRgb(0, 0, 0), 0x20);
        back = AssColor(qRgb(0, 0, 0), 0x80);
        break;
    case CaptionStyle::Translucent:
    case CaptionStyle::Opaque:
        border = 3;
        outlineWidth = qMax(2, font / 5); // the box's padding
        shadow = 0;
        outline = AssColor(qRgb(0, 0, 0), style.background == CaptionStyle::Opaque ? 0 : 0x60);
        back = outline;
        break;
    }
    QByteArray script;
    script += "[Script Info]\nScriptType: v4.00+\nWrapStyle: 0\nScaledBorderAndShadow: yes\n";
    script += "PlayResX: " + QByteArray::number(w) + "\nPlayResY: " + QByteArray::number(h)
        + "\n\n[V4+ Styles]\n";
    script += "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
              "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
              "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
    // Encoding -1: each cue's direction comes from its first strong letter.
    script += "Style: Cue," + QByteArray(Family) + ',' + QByteArray::number(font) + ','
        + AssColor(style.color, 0) + ',' + AssColor(style.color, 0) + ',' + outline + ',' + back
        + ",0,0,0,0,100,100,0,0," + QByteArray::number(border) + ','
        + QByteArray::number(outlineWidth) + ',' + QByteArray::number(shadow) + ",2,"
        + QByteArray::number(margin * 2) + ',' + QByteArray::number(margin * 2) + ','
        + QByteArray::number(margin + bottom) + ",-1\n\n";
    script += "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
              "Effect, Text\n";
    // The first track's cues first: libass stacks the later bottom cues above the earlier.
    QList<Shown> ordered = cues;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Shown& a, const Shown& b) { return a.row < b.row; });
    for (const Shown& shown : ordered) {
        const QHash<QString, QString> set = Settings(shown.cue.settings);
        const bool rtl = shown.cue.text.isRightToLeft();
        const QString align = set.value(QStringLiteral("align"), QStringLiteral("center"));
        int column = 2; // 1 left, 2 centre, 3 right
        if (align == QLatin1String("left") || (align == QLatin1String("start") && !rtl)
            || (align == QLatin1String("end") && rtl))
            column = 1;
        else if (align == QLatin1String("right") || (align == QLatin1String("end") && !rtl)
                 || (align == QLatin1String("start") && rtl))
            column = 3;
        QByteArray overrides;
        const bool hasLine = set.contains(QStringLiteral("line"));
        const bool hasPosition = set.contains(QStringLiteral("position"));
        if (hasLine || hasPosition) {
            // Placed cues get an explicit position in pixels (no stacking).
            int x = column == 1 ? margin * 2 : column == 3 ? w - margin * 2 : w / 2;
            const double position
                = Percent(set.value(QStringLiteral("position")).section(',', 0, 0));
            if (position >= 0)
                x = int(position * w);
            int y = h - bottom - margin, row = 1; // 1 bottom anchor, 7 top anchor
            if (hasLine) {
                const QString value = set.value(QStringLiteral("line")).section(',', 0, 0);
                const double percent = Percent(value);
                bool number = false;
                const int n = value.toInt(&number);
                if (percent >= 0) {
                    y = int(percent * h);
                    row = 7;
                } else if (number && n >= 0) {
                    y = margin + n * line;
                    row = 7;
                } else if (number) {
                    y = h - bottom - margin - (-n - 1) * line;
                }
            }
            // The footer's band stays clear: a cue reaching into it moves up.
            const int limit = h - bottom - margin - (row == 7 ? line : 0);
            y = qMin(y, limit);
            overrides = "{\\an" + QByteArray::number(row + column - 1) + "\\pos("
                + QByteArray::number(x) + ',' + QByteArray::number(y) + ")}";
        } else if (column != 2) {
            overrides = "{\\an" + QByteArray::number(column) + '}';
        }
        script += "Dialogue: 0,0:00:00.00,9:00:00.00,Cue,,0,0,0,," + overrides
            + EventText(shown.cue.text) + '\n';
    }

    ASS_Track* track = ass_read_memory(library, script.data(), size_t(script.size()), nullptr);
    if (!track)
        return {};
    ass_set_frame_size(renderer, w, h);
    ass_set_storage_size(renderer, w, h);
    int changed = 0;
    ASS_Image* images = ass_render_frame(renderer, track, 0, &changed);

    // The box of every part's bitmap inside the picture: the image covers only that.
    QRect box;
    for (const ASS_Image* part = images; part; part = part->next)
        if (part->w > 0 && part->h > 0)
            box |= QRect(part->dst_x, part->dst_y, part->w, part->h);
    box &= QRect(0, 0, w, h);
    Drawn drawn;
    if (box.isEmpty()) {
        ass_free_track(track);
        return drawn;
    }
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    for (const ASS_Image* part = images; part; part = part->next) {
        const uint a = 255 - (part->color & 0xff);
        const uint r = part->color >> 24, g = (part->color >> 16) & 0xff,
                   b = (part->color >> 8) & 0xff;
        // The part's pixels inside the box (picture coordinates).
        const QRect inside = QRect(part->dst_x, part->dst_y, part->w, part->h) & box;
        if (inside.isEmpty() || !a)
            continue;
        for (int dy = inside.top(); dy <= inside.bottom(); ++dy) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(dy - box.y()));
            const unsigned char* src = part->bitmap + (dy - part->dst_y) * part->stride;
            for (int dx = inside.left(); dx <= inside.right(); ++dx) {
                const uint k = src[dx - part->dst_x] * a / 255; // this part's coverage of the pixel
                if (!k)
                    continue;
                // Source over destination, premultiplied.
                QRgb& out = row[dx - box.x()];
                const QRgb d = out;
                const uint inv = 255 - k;
                out = qRgba(int((r * k + qRed(d) * inv) / 255),
                            int((g * k + qGreen(d) * inv) / 255),
                            int((b * k + qBlue(d) * inv) / 255), int(k + qAlpha(d) * inv / 255));
            }
        }
    }
    drawn.image = std::move(image);
    drawn.at = box.topLeft();
    ass_free_track(track);
    return drawn;
}
