#pragma once
// Whether what plays reaches the device bit for bit, and why not when it
// does not: the volume scaling the samples, the sound server mixing at
// another rate or in fewer bits, or a device that refused the
// source format. Pure; any thread.

#include <QString>
#include <QStringList>

#include "Engine/AudioFormat.h"

struct SignalPathFacts {
    AudioFormat source;
    AudioFormat output;     // what the sink took
    QString sinkName;       // "pulse", "pulse:SINK", "alsa:hw:1,0", "capture…"
    float volume = 1.0F;
    int serverRate = 0;     // the sound server's mixing format; 0 unknown or none
    int serverBits = 0;
    QString failure;        // why nothing reached the device (a refused format, …)
};

struct SignalPathVerdict {
    bool bitPerfect = false;
    QStringList reasons;  // empty when bit-perfect
};

SignalPathVerdict judgeSignalPath(const SignalPathFacts& facts);
