#pragma once
// The outputs a user can choose from: the sound server (its default output
// and each of its sinks) and every ALSA playback device by its hw: name,
// which bypasses the server for a bit-perfect path. Each is named by the
// sink-choice text it stands for ("pulse", "pulse:SINK", "alsa:hw:1,0").
//
// Blocks while it asks the sound server (at most about two seconds when the
// server does not answer) and the sound cards: call it off the main thread.

#include <QString>

#include <vector>

struct AudioDevice {
    QString choice;       // the sink-choice text
    QString description;  // for people
    bool isDefault = false;  // the server's default sink
};

std::vector<AudioDevice> listAudioDevices();
