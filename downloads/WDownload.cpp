/*
 * Builds and draws one row of the download list and passes its removal on to the page. The close
 * button and the Delete key take the same path, RowKeys::Leave and then SDownloads::Delete. The
 * page drives the rest: it writes the percentage into `status` and switches the spinner and error
 * icon through Pause, Error and ClearError, which create those widgets on first need and reuse
 * them afterwards.
 */
#include "WDownload.h"

#include "SDownloads.h"
#include "library/RowKeys.h"
#include "model/LibraryText.h"
#include "player/WLoad.h"
#include "widgets/BButton.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>

WDownload::WDownload(SDownloads* owner, int id, const QByteArray& lid, const QByteArray& cid,
                     const QByteArray& mid, int low, int size, const QString& name)
    : id(id)
    , size(size)
    , low(low)
    , lid(lid)
    , cid(cid)
    , mid(mid)
    , owner(owner)
{
    RowKeys::Setup(this);
    layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* close = new BButton(QStringLiteral("close"), tr("Delete"), 10, 14);
    connect(close, &QPushButton::clicked, this, [this] {
        // Leave comes first, while the row is still visible and in the list; Delete hides it and
        // takes it out. `this->owner` names the member, as the constructor's parameter of the same
        // name is not captured.
        RowKeys::Leave(this);
        this->owner->Delete(this);
    });
    layout->addWidget(close);
    auto* nameLabel = new QLabel(this);
    // The name is cut to 200 pixels before the direction handling is put around it, so the cut
    // cannot remove any of that.
    nameLabel->setText(
        LibraryText::DirectionMark()
        + LibraryText::Isolated(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 200)));
    nameLabel->setToolTip(LibraryText::PlainTip(name));
    setAccessibleName(name); // the whole name; the percentage is the description
    layout->addWidget(nameLabel);
    layout->addStretch(1);
    status = new QLabel(this);
    layout->addWidget(status);
}

// The page uses this name both on disk and at the end of the address, so the two must stay alike.
// A mid of the bytes 0A FF gives 0affL.zarn for the low variant and 0aff.zarn otherwise.
QString WDownload::FileName() const
{
    return QString::fromLatin1(mid.toHex())
        + (low ? QLatin1String("L.zarn") : QLatin1String(".zarn"));
}

void WDownload::Pause(bool paused)
{
    if (errorIcon)
        errorIcon->hide();
    if (!spinner) {
        spinner = new WLoad(this, 14, 3, 0, QColor(QStringLiteral("#FFF")));
        layout->addWidget(spinner);
    }
    spinner->Show(paused ? 1 : 0); // 1 stops the animation and hides it
}

void WDownload::Error(const QString& toolTip)
{
    if (!errorIcon) {
        errorIcon = new QLabel(this);
        errorIcon->setPixmap(QIcon(QStringLiteral(":/img/error.svg")).pixmap(16, 16));
        errorIcon->setFixedSize(16, 16);
        errorIcon->setContentsMargins(0, 0, 0, 2);
        layout->addWidget(errorIcon);
    }
    errorIcon->setToolTip(toolTip);
    errorIcon->show();
}

void WDownload::ClearError()
{
    if (errorIcon)
        errorIcon->hide();
}

void WDownload::keyPressEvent(QKeyEvent* event)
{
    // Any modifier, the keypad's included, keeps the key from removing the row.
    if (event->key() == Qt::Key_Delete && !event->modifiers()) {
        RowKeys::Leave(this);
        owner->Delete(this);
        return;
    }
    // Enter has nothing to open here; it must not reach the window as full screen.
    if (!RowKeys::Handle(this, event, [] {}))
        QWidget::keyPressEvent(event);
}

void WDownload::paintEvent(QPaintEvent*)
{
    RowKeys::PaintMark(this);
}
