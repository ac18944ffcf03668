/*
 * Checks how an audio-output setting string becomes a sink maker, how the VESK_AUDIO_SINK
 * environment variable overrides the stored setting, and that an ALSA sink names a device it
 * cannot open.
 */
#include <gtest/gtest.h>

#include "Engine/Output/AlsaSink.h"
#include "Engine/Output/SinkChoice.h"

TEST(SinkChoice, SettingsNameTheirSinksAndTheEnvironmentWins) {
    // The variable is cleared first, so each case is decided by its setting alone.
    qunsetenv("VESK_AUDIO_SINK");
    struct Case {
        const char* setting;
        const char* name;  // nullptr: refused
    };
    // An empty setting means pulse, and a capture file path shows in the sink name as "to FILE". A
    // bare "alsa" with no device is refused like an unknown name, with usage text listing the
    // accepted forms.
    const Case cases[] = {
        {"", "pulse"},
        {"pulse", "pulse"},
        {"pulse:testsink", "pulse:testsink"},
        {"alsa:hw:1,0", "alsa:hw:1,0"},
        {"capture", "capture"},
        {"capture:/tmp/out.pcm", "capture to /tmp/out.pcm"},
        {"capture-unpaced", "capture (unpaced)"},
        {"device-capture", "device-capture"},
        {"device-capture:/tmp/out.pcm", "device-capture to /tmp/out.pcm"},
        {"alsa", nullptr},
        {"jack", nullptr},
    };
    for (const Case& c : cases) {
        QString error;
        const auto make = sinkMakerFor(QString::fromLatin1(c.setting), &error);
        if (c.name == nullptr) {
            EXPECT_FALSE(make) << c.setting;
            EXPECT_TRUE(error.contains(QStringLiteral("unknown audio output")) &&
                        error.contains(QStringLiteral("device-capture[:FILE]")))
                << error.toStdString();
        } else {
            ASSERT_TRUE(make) << c.setting;
            EXPECT_EQ(make()->name(), QString::fromLatin1(c.name));
        }
    }
    // effectiveSinkSetting lets the variable win over the stored "pulse". The variable is unset
    // again afterwards so later tests see none.
    qputenv("VESK_AUDIO_SINK", "capture-unpaced");
    EXPECT_EQ(sinkMakerFor(effectiveSinkSetting(QStringLiteral("pulse")))()->name(),
              QStringLiteral("capture (unpaced)"));
    qunsetenv("VESK_AUDIO_SINK");
}

TEST(AlsaSink, AMissingDeviceIsRefusedWithItsName) {
    AlsaSink sink(QStringLiteral("hw:97,0"));
    QString error;
    // The open must fail, and its error text must contain the device name.
    EXPECT_FALSE(sink.open({48000, 2, SampleFormat::S24In3}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("hw:97,0"))) << error.toStdString();
}
