#pragma once
// Whether what plays reaches the device bit for bit, and why not when it
// does not: the player's volume scaling the samples, a device that refused
// the source format, or the sound server resampling, mixing in fewer bits or
// scaling our stream or its sink. Through a sound server the path counts as
// bit-perfect only when what the server runs for our stream was read and
// every step passes the samples untouched. Pure; any thread.

#include <QString>
#include <QStringList>

#include "Engine/AudioFormat.h"

// What the sound server really runs for our stream, read while it plays
// (not its advertised default format).
struct ServerStreamFacts {
    bool known = false;      // our stream was found on the server
    bool pipeWire = false;   // the server is PipeWire's PulseAudio server
    QString sinkName;        // the sink our stream plays to
    int streamRate = 0;      // our stream as the server took it
    int sinkRate = 0;        // the rate the sink runs at (PipeWire: its graph's rate)
    int sinkBits = 0;        // the bits the sink mixes in
    float streamVolume = 1.0F;
    float sinkVolume = 1.0F;
    int otherStreams = 0;    // other streams playing to the same sink
};

struct SignalPathFacts {
    AudioFormat source;
    AudioFormat output;     // what the sink took
    QString sinkName;       // "pulse", "pulse:SINK", "alsa:hw:1,0", "capture…"
    float volume = 1.0F;    // the player's, as applied to the samples
    ServerStreamFacts server;  // for the "pulse" sinks
    QString failure;        // why nothing reached the device (a refused format, …)
};

struct SignalPathVerdict {
    bool bitPerfect = false;
    QStringList reasons;  // empty when bit-perfect
    QString advice;       // one line of what to change; empty when none is known
    QString dropIn;       // a PipeWire configuration file that fixes it, to copy
    QString dropInPath;   // where that file goes
};

SignalPathVerdict judgeSignalPath(const SignalPathFacts& facts);

// A PipeWire drop-in that lets the graph run at every common rate.
QString pipeWireRatesDropIn();
