/*
 * Draws each small pixmap of the side panel once into a shared table, which Get then only reads;
 * until Fill has run, the table is empty.
 */
#include "Icon.h"

#include <QIcon>
#include <QTransform>

QHash<QString, QPixmap> Icon::Icons;

void Icon::Fill()
{
    const auto render = [](const char* file, int size) {
        return QIcon(QLatin1String(":/img/") + QLatin1String(file) + QLatin1String(".svg"))
            .pixmap(size, size, QIcon::Normal, QIcon::Off);
    };
    for (const char* type : {"vid", "aud", "exm", "txt", "dls"})
        Icons.insert(QLatin1String(type), render(type, 13));
    QTransform turn;
    // Half a turn makes each down arrow from its up arrow, so one SVG serves both directions.
    turn.rotate(180);
    const QPixmap up = render("arrow", 15);
    const QPixmap upB = render("arrow_b", 15);
    Icons.insert(QStringLiteral("uw"), up);
    Icons.insert(QStringLiteral("dw"), up.transformed(turn, Qt::FastTransformation));
    Icons.insert(QStringLiteral("ub"), upB);
    Icons.insert(QStringLiteral("db"), upB.transformed(turn, Qt::FastTransformation));
}

QPixmap Icon::Get(const QString& key)
{
    return Icons.value(key);
}
