// The small content-type and arrow pixmaps shared by the side panel's rows, by key:
// "vid", "aud", "exm", "txt", "dls" (13 px), "uw"/"dw" and "ub"/"db" (15 px arrows, up/down).
#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>

class Icon
{
public:
    // Renders the table from the SVG resources; the window calls it once while it starts.
    // Calling it again rebuilds the same table.
    static void Fill();

    // The pixmap of a key, or a null pixmap when the key is unknown.
    static QPixmap Get(const QString& key);

    static QHash<QString, QPixmap> Icons;
};
