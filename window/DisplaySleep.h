// Keeps the display awake while a video plays, through the desktop's screen saver service
// (org.freedesktop.ScreenSaver over the session bus). At most one inhibition is held. Without
// a session bus or the service the request fails quietly and the display may sleep.
//
// Thread: main thread only.
#pragma once

#include <QtGlobal>

class DisplaySleep
{
public:
    // Takes the inhibition unless one is held.
    static void Hold();
    // Gives a held inhibition back; nothing when none is held.
    static void Release();
    static bool Held() { return r == 0; }

    static uint aid; // cookie of the held inhibition
    static int r;    // result of the last request: 0 while an inhibition is held
};
