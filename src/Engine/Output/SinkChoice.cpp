/*
 * Picks which sink plays from a text of the form kind[:argument]; an environment variable outranks
 * the stored setting. sinkMakerFor builds nothing itself: it returns a maker that captures the
 * argument by value and builds a fresh sink on every call.
 */
#include "SinkChoice.h"

#include "AlsaSink.h"
#include "CaptureSink.h"
#include "DeviceCaptureSink.h"
#include "PulseSink.h"

QString effectiveSinkSetting(const QString& setting) {
    const QString overridden = qEnvironmentVariable("VESK_AUDIO_SINK");
    if (!overridden.isEmpty()) return overridden;
    return setting.isEmpty() ? QStringLiteral("pulse") : setting;
}

std::function<std::unique_ptr<AudioSink>()> sinkMakerFor(const QString& text, QString* error) {
    const QString choice = text.isEmpty() ? QStringLiteral("pulse") : text;
    // The kind is the text before the first colon and the argument is everything after it, later
    // colons included, so "alsa:hw:1,0" gives kind "alsa" and argument "hw:1,0".
    const QString kind = choice.section(u':', 0, 0);
    const QString argument = choice.section(u':', 1);
    if (kind == u"pulse") return [argument] { return std::make_unique<PulseSink>(argument); };
    // ALSA needs a device name; a bare "alsa" falls through to the error.
    if (kind == u"alsa" && !argument.isEmpty())
        return [argument] { return std::make_unique<AlsaSink>(argument); };
    if (kind == u"capture")
        return [argument] { return std::make_unique<CaptureSink>(true, argument); };
    if (kind == u"capture-unpaced")
        return [argument] { return std::make_unique<CaptureSink>(false, argument); };
    if (kind == u"device-capture")
        return [argument] {
            DeviceCaptureSink::Options options;
            options.outputFile = argument;
            return std::make_unique<DeviceCaptureSink>(options);
        };
    if (error != nullptr)
        *error = QStringLiteral(
                     "unknown audio output \"%1\" (pulse[:SINK], alsa:DEVICE, capture[:FILE], "
                     "capture-unpaced[:FILE], device-capture[:FILE])")
                     .arg(choice);
    // An empty std::function, which tests false, tells the caller the text named no sink.
    return {};
}
