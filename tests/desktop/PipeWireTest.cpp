// Playback through PipeWire's PulseAudio server, and the signal path that
// says when the server resamples.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Engine/Output/AudioDevices.h"
#include "Engine/Output/SignalPathVerdict.h"
#include "Engine/Output/SinkChoice.h"
#include "Eventually.h"
#include "MemoryKeyring.h"
#include "PipeWireServer.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"

ServiceProcess& service();

namespace {

class PipeWire : public ::testing::Test {
protected:
    void SetUp() override {
        QString problem;
        if (!m_server.start(&problem)) GTEST_SKIP() << problem.toStdString();
    }

    void TearDown() override {
        m_server.stop();
        qunsetenv("PULSE_SERVER");
    }

    PipeWireServer m_server;
};

TEST_F(PipeWire, ATrackPlaysThroughItsPulseServerWhichResamplesIt) {
    QTemporaryDir dir;
    MemoryKeyring keyring;
    Wiring::Options options = optionsForService(dir.path(), service().baseUrl());
    options.keyring = &keyring;
    options.makeSink = sinkMakerFor(QStringLiteral("pulse"));
    Wiring wiring(std::move(options));
    ASSERT_TRUE(wiring.startLocalTrackServer());
    wiring.queue().setListArrayWithArray(
        albumTracks(service().baseUrl(), 1003, wiring.config().downloadMusicPath()));  // 96 kHz
    RVPlayer& player = wiring.player();
    player.playItemIndex(0, true);
    // The position only moves while the server takes the sound at its pace.
    ASSERT_TRUE(eventually([&] { return player.currentPlaybackTime() >= 1.0; }, 15000))
        << player.lastError().toStdString();
    const SignalPath path = player.signalPath();
    EXPECT_EQ(path.sinkName, QStringLiteral("pulse"));
    EXPECT_EQ(path.output, path.source);  // handed over as it is
    // What the settings view says of this path: the server mixes at its own rate.
    const std::vector<AudioDevice> devices = listAudioDevices();
    const auto server = std::find_if(devices.begin(), devices.end(), [](const AudioDevice& device) {
        return device.choice == QStringLiteral("pulse");
    });
    ASSERT_NE(server, devices.end());
    const SignalPathVerdict verdict = judgeSignalPath({path.source, path.output, path.sinkName, 1.0F,
                                                       server->serverRate, server->serverBits, {}});
    ASSERT_NE(server->serverRate, path.source.sampleRate) << "PipeWire mixes at 48 kHz by default";
    EXPECT_FALSE(verdict.bitPerfect);
    EXPECT_TRUE(verdict.reasons.contains(QStringLiteral("声音服务器把 %1 Hz 重采样为 %2 Hz")
                                             .arg(path.source.sampleRate)
                                             .arg(server->serverRate)));
    player.stop();
}

}  // namespace
