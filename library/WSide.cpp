#include "WSide.h"

#include "window/Win.h"

#include <QVBoxLayout>

WSide::WSide(Win* window)
    : QFrame(window)
    , win(window)
{
    setObjectName(QStringLiteral("side"));
    auto* pages = new QVBoxLayout(this); // one page shown at a time
    pages->setContentsMargins(0, 0, 0, 0);
}
