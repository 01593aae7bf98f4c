// What a decoder run takes from outside: where the lesson lives (the open course's folder and
// its path on the content hosts) and the learner's settings. Copied when the run is queued
// (Decoder::Start), so that the run's threads never read the configuration record, which the
// settings page may rewrite at any moment, nor the window's course, which another course may
// replace while a cancelled run still ends. A change in the settings page applies from the next
// lesson. Live controls (rate, volume, the picture's size) are the decoder's own atomics.
#pragma once

#include <QString>

class RunSettings
{
public:
    QString folder; // the course folder, which holds the cache files
    // The course on the content hosts: "/" + lid + "/" + access segment + "/" + cid + "/".
    QString prefix = QStringLiteral("/");
    QString device; // audio output device name; empty: the default
    QString sample = QStringLiteral("Auto"); // sample type: Auto, Float, Int16, Int32, UInt8
    int sampleRate = 0; // output rate in Hz; 0: the device's
    bool mono = false; // mix down to one channel
    bool amplify = false; // twice the volume
    int cacheMiB = 2; // how far ahead the network buffer fills
    int quality = 1; // scaling quality: 1 high, 2 medium, 3 low
    bool gpu = false; // frames for the OpenGL surface (no scaling)
    bool low = false; // play the low-complexity file when there is one
};
