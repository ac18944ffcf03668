#pragma once
// Which sink plays, named by a text of the forms "pulse", "pulse:SINK",
// "alsa:hw:1,0", "capture", "capture:FILE" (paced), "capture-unpaced",
// "capture-unpaced:FILE", "device-capture", "device-capture:FILE" (real
// time, silences included); empty means "pulse". Any thread; nothing blocks.

#include <QString>

#include <functional>
#include <memory>

#include "AudioSink.h"

// A maker of fresh sinks for `choice`; nothing, with the reason, when the
// text names no sink.
std::function<std::unique_ptr<AudioSink>()> sinkMakerFor(const QString& choice,
                                                         QString* error = nullptr);
// The choice for a stored setting: $VESK_AUDIO_SINK when set, else the setting.
QString effectiveSinkSetting(const QString& setting);
