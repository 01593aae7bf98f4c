/*
 * Answers the identity properties with fixed strings and passes Raise and Quit to the owning
 * MediaControls, which acts on the window.
 */
#include "MprisRoot.h"

#include "MediaControls.h"

MprisRoot::MprisRoot(MediaControls* controls)
    : QDBusAbstractAdaptor(controls)
    , controls(controls)
{
}

QString MprisRoot::Identity() const
{
    return QStringLiteral("QuillonPlayer");
}

QString MprisRoot::DesktopEntry() const
{
    return QStringLiteral("quillonplayer"); // cmake/quillonplayer.desktop, installed as is
}

void MprisRoot::Raise()
{
    controls->Raise();
}

void MprisRoot::Quit()
{
    controls->Quit();
}
