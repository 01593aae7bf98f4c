// Keeps the display awake while a video plays, through the desktop's screen saver service
// (org.freedesktop.ScreenSaver over the session bus). At most one inhibition is held. The
// requests are asynchronous: a desktop that answers slowly never stalls the window. Without
// a session bus or the service the request fails quietly and the display may sleep.
//
// Thread: main thread only (the answers arrive through its event loop).
#pragma once

#include <QtGlobal>

class DisplaySleep
{
public:
    // The display should stay awake: asks for the inhibition unless one is held or asked for.
    static void Hold();
    // It may sleep again: gives a held inhibition back (one being asked for is given back as
    // soon as it is granted); nothing when none is held.
    static void Release();
    static bool Held() { return r == 0; }

    static uint aid; // cookie of the held inhibition
    static int r; // result of the last request: 0 while an inhibition is held

private:
    // Brings what is held in line with what is wanted, unless an answer is still awaited.
    static void Sync();
    static bool wanted; // Hold was called last
    static bool asking; // an Inhibit request is on its way
};
