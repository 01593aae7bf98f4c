/*
 * Maps an error code to a message, an icon, buttons and a help anchor, then shows the panel. The
 * Show that takes a code sets the icon and passes the wording on to the other Show, to ShowUp or
 * to Direct. The Show that takes an anchor reveals the help button and stores the anchor for Link,
 * while Direct hides that button and leaves the anchor alone. Neither touches the icon, so calling
 * them directly keeps the one set last.
 */
#include "MError.h"

#include "base/Globals.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

MError::MError(QWidget* parent)
    : MPanel(parent)
{
    errorIcon = QIcon(QStringLiteral(":/img/error.svg")).pixmap(80, 80);
    warningIcon = QIcon(QStringLiteral(":/img/errory.svg")).pixmap(80, 80);

    icon = new QLabel;
    icon->setAlignment(Qt::AlignHCenter);
    Add(icon, Qt::AlignHCenter);
    message = new QLabel;
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("font-size: 14px"));
    message->setAlignment(Qt::AlignCenter);
    Add(message);
    foot = new QWidget;
    foot->setObjectName(QStringLiteral("Foot"));
    Add(foot);

    auto* footLayout = new QHBoxLayout(foot);
    footLayout->setContentsMargins(5, 0, 5, 0);
    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("Btns"));
    buttons->setCursor(Qt::PointingHandCursor);
    footLayout->addWidget(buttons);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1); // the black row shows through as separators
    redownload = new QPushButton(tr("Redownload"));
    retry = new QPushButton(tr("Retry"));
    exam = new QPushButton(tr("Go to Exam"));
    help = new QPushButton;
    // Adding a button to the row also gives it a parent, so the panel owns it and deletes it.
    for (QPushButton* button : {redownload, retry, exam, help})
        row->addWidget(button);
    connect(help, &QPushButton::clicked, this, &MError::Link);
}

void MError::Show(const QString& text, const QString& helpAnchor, int flags,
                  const QString& helpLabel)
{
    // An earlier Direct call may have hidden the foot, which holds all the buttons.
    foot->show();
    // The label keeps its format between errors, and Direct may have left it at plain text.
    message->setTextFormat(Qt::AutoText);
    message->setText(text);
    help->hide();
    retry->setVisible(flags & 4);
    redownload->setVisible(flags & 8);
    exam->setVisible(flags & 16);
    show();
    help->setText(helpLabel);
    help->show();
    anchor = helpAnchor;
}

void MError::ShowUp(const QString& text)
{
    // The anchor becomes "../#p2". Link appends it to "/player/help/", so it leads one level up,
    // to "/player/" with the fragment p2.
    Show(text, QStringLiteral("../#p%1").arg(2), 0, tr("App DL"));
}

void MError::Direct(const QString& text, Qt::TextFormat format, bool withFoot, int flags)
{
    message->setTextFormat(format);
    message->setText(text);
    // With the foot hidden none of its buttons can be seen, whatever flags says.
    foot->setVisible(withFoot);
    help->hide();
    // The bits combine: 12 shows Retry and Redownload, 0 hides all three action buttons.
    retry->setVisible(flags & 4);
    redownload->setVisible(flags & 8);
    exam->setVisible(flags & 16);
    show();
}

void MError::Show(int code, int sub, const QString& text)
{
    // Set before the switch because the calls below leave the icon as it is; only code 1 gets the
    // warning icon.
    icon->setPixmap(code == 1 ? warningIcon : errorIcon);
    const QString errHelp = tr("Err Help");
    switch (code) {
    case 0:
        hide();
        return;
    case 1:
        ShowUp(tr("App UpNew."));
        return;
    case 4:
        Show(tr("App Aduio %1.").arg(sub), QStringLiteral("settings#aud-err"), 0, errHelp);
        return;
    case 5:
        Direct(tr("App Exam."), Qt::AutoText, true, 16);
        return;
    // The file errors from here to 15 offer Retry alone (flag 4), and each has its own section on
    // the errors help page.
    case 11:
        Show(tr("File Open %1.").arg(sub), QStringLiteral("errors#fopen"), 4, errHelp);
        return;
    case 12:
        Show(tr("File Read %1.").arg(sub), QStringLiteral("errors#fread"), 4, errHelp);
        return;
    case 13:
        Show(tr("File Write %1.").arg(sub), QStringLiteral("errors#fwrite"), 4, errHelp);
        return;
    case 14:
        // One pass: a drive name that contains "%2" is not filled again.
        Show(tr("File Space %1 < %2.").arg(text, QString::number(sub)),
             QStringLiteral("errors#fspace"), 4, errHelp);
        return;
    case 15:
        Show(tr("File Changed."), QStringLiteral("errors#fchanged"), 4, errHelp);
        return;
    case 550:
        ShowUp(tr("App UpReq."));
        return;
    case 580:
        Direct(tr("DL Unknown."), Qt::AutoText, false, 0);
        return;
    case 581:
        ShowUp(tr("DL UpReq."));
        return;
    case 582:
        Direct(tr("DL Incomplete."), Qt::AutoText, false, 0);
        return;
    default:
        break;
    }
    // Takes the codes below 600 that have no case above. Code 20 with sub 3 and no text fills the
    // message with "20-3"; the foot is hidden, so no action is offered. Codes from 600 on pass to
    // the last call, where code 610 with sub -22 gives "610-22".
    if (code < 600) {
        // A producer's text comes from outside (a server's reply): shown as plain text, so that
        // markup in it cannot load local files into the label.
        if (!text.isEmpty())
            Direct(text, Qt::PlainText, false, 0);
        else
            Direct(tr("Unknown Error %1-%2.").arg(code).arg(sub), Qt::AutoText, false, 0);
        return;
    }
    // Decoding pipeline failures carry negative FFmpeg codes: the user reads a positive number.
    Direct(tr("App Play %1.").arg(QStringLiteral("%1-%2").arg(code).arg(-sub)), Qt::AutoText, true,
           4 | 8);
}

void MError::Link()
{
    QDesktopServices::openUrl(
        QUrl(Web(QLatin1String("/player/help/") + anchor), QUrl::TolerantMode));
}
