/*
 * Reads, writes and plans the layout of a lesson's preview sheet, and maps a second to a tile and
 * a tile to its rectangle. A planned sheet has no image name, so it is not Valid() and TileOf
 * gives -1 until one is set.
 */
#include "PreviewSheet.h"

#include "FrameImage.h"

#include <QtGlobal>

PreviewSheet PreviewSheet::FromItem(const QJsonObject& item)
{
    const QJsonObject prev = item.value(QLatin1String(Key)).toObject();
    PreviewSheet sheet;
    sheet.image = prev.value(QLatin1String("img")).toString();
    sheet.every = prev.value(QLatin1String("every")).toInt(0);
    sheet.width = prev.value(QLatin1String("w")).toInt(0);
    sheet.height = prev.value(QLatin1String("h")).toInt(0);
    sheet.columns = prev.value(QLatin1String("cols")).toInt(0);
    sheet.count = prev.value(QLatin1String("count")).toInt(0);
    // One bad field discards the whole sheet.
    return sheet.Valid() ? sheet : PreviewSheet();
}

QJsonObject PreviewSheet::ToJson() const
{
    return QJsonObject {{QStringLiteral("img"), image},    {QStringLiteral("every"), every},
                        {QStringLiteral("w"), width},      {QStringLiteral("h"), height},
                        {QStringLiteral("cols"), columns}, {QStringLiteral("count"), count}};
}

bool PreviewSheet::Valid() const
{
    // Bounds keep a damaged or hostile document from asking for a huge image.
    return !image.isEmpty() && every >= 1 && width >= 1 && width <= 1024 && height >= 1
        && height <= 1024 && columns >= 1 && columns <= 100 && count >= 1 && count <= 10000;
}

PreviewSheet PreviewSheet::Plan(int seconds, int pictureWidth, int pictureHeight)
{
    PreviewSheet sheet;
    seconds = qMax(seconds, 1);
    // Both divisions round up: 600 s gives a tile every 5 s and 120 tiles; 3601 s gives every 11 s
    // and 328 tiles.
    sheet.every = qMax(MinEvery, (seconds + MaxTiles - 1) / MaxTiles);
    sheet.count = (seconds + sheet.every - 1) / sheet.every;
    sheet.columns = Columns;
    const QSize tile = FrameImage::Fit(pictureWidth, pictureHeight, TileWidth, TileHeight);
    sheet.width = tile.width();
    sheet.height = tile.height();
    return sheet;
}

int PreviewSheet::TileOf(int second) const
{
    if (!Valid())
        return -1;
    // A second past the last tile's moment gets the last tile.
    return qBound(0, second / every, count - 1);
}

QRect PreviewSheet::Tile(int index) const
{
    // Needs nonzero columns. With 20 columns of 160 x 90, index 23 lies at x 480, y 90.
    return QRect(index % columns * width, index / columns * height, width, height);
}
