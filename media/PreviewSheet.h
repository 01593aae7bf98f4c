// A lesson's preview sheet: small pictures of the lesson taken every `every` seconds, tiled
// row by row, `columns` to a row, into one JPEG in the course's picture folder. The "vid" item
// names it under the optional key "prev" (docs/publishing.md):
//   "prev": {"img": "prev-0123456789abcdef.jpg", "every": 5, "w": 160, "h": 90, "cols": 20,
//            "count": 240}
// Tile i shows the moment i * every seconds. `quillon course make` writes it; the player reads
// it to show the picture of a moment over the position slider.
//
// A plain value; any thread.
#pragma once

#include <QJsonObject>
#include <QRect>
#include <QString>

class PreviewSheet
{
public:
    static constexpr const char* Key = "prev";
    static constexpr int TileWidth = 160; // the widest tile; a tall picture gets a narrower one
    static constexpr int TileHeight = 90; // the tallest tile
    static constexpr int Columns = 20;
    static constexpr int MaxTiles = 360; // 3200 x 1620 pixels at most for 16:9
    static constexpr int MinEvery = 5; // seconds between tiles of a short lesson

    // The item's sheet, or one that is not Valid() when the key is missing or wrong.
    static PreviewSheet FromItem(const QJsonObject& item);
    QJsonObject ToJson() const;
    bool Valid() const;

    // A sheet for a lesson of `seconds` and a picture of width x height: one tile every
    // MinEvery seconds, more widely spaced for a lesson that would need more than MaxTiles,
    // tiles of the picture's proportions within TileWidth x TileHeight. No image name yet.
    static PreviewSheet Plan(int seconds, int width, int height);

    // The tile that shows `second` (the last one taken at or before it).
    int TileOf(int second) const;
    // Where tile `index` lies in the sheet's image.
    QRect Tile(int index) const;
    // The width and height of the whole sheet image.
    int SheetWidth() const { return qMin(count, columns) * width; }
    int SheetHeight() const { return (count + columns - 1) / columns * height; }

    QString image; // file name in the picture folder
    int every = 0; // seconds between tiles
    int width = 0, height = 0; // tile size in pixels
    int columns = 0;
    int count = 0; // number of tiles
};
