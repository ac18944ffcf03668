#pragma once
// Which sink plays: a setting, overridden by $VESK_AUDIO_SINK. Forms:
// "pulse", "pulse:SINK", "alsa:hw:1,0", "capture", "capture:FILE" (paced),
// "capture-unpaced", "capture-unpaced:FILE".

#include <QString>

#include <functional>
#include <memory>

#include "AudioSink.h"

// A maker of fresh sinks for the setting (or the environment's override);
// nothing, with the reason, when the text names no sink.
std::function<std::unique_ptr<AudioSink>()> sinkMakerFor(const QString& setting,
                                                         QString* error = nullptr);
QString effectiveSinkSetting(const QString& setting);
