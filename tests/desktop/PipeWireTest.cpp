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

TEST_F(PipeWire, ATrackPlaysThroughItsPulseServer) {
    QTemporaryDir dir;
    MemoryKeyring keyring;
    Wiring::Options options = optionsForService(dir.path(), service().baseUrl());
    options.keyring = &keyring;
    options.makeSink = sinkMakerFor(QStringLiteral("pulse"));
    Wiring wiring(std::move(options));
    ASSERT_TRUE(wiring.startLocalTrackServer());
    wiring.queue().setListArrayWithArray(
        albumTracks(service().baseUrl(), 1002, wiring.config().downloadMusicPath()));
    RVPlayer& player = wiring.player();
    player.playItemIndex(0, true);
    // The position only moves while the server takes the sound at its pace.
    ASSERT_TRUE(eventually([&] { return player.currentPlaybackTime() >= 1.0; }, 15000))
        << player.lastError().toStdString();
    const SignalPath path = player.signalPath();
    EXPECT_EQ(path.sinkName, QStringLiteral("pulse"));
    EXPECT_EQ(path.output, path.source);  // handed over as it is
    player.stop();
}

TEST_F(PipeWire, TheSignalPathSaysWhenTheServerResamples) {
    const std::vector<AudioDevice> devices = listAudioDevices();
    const auto server = std::find_if(devices.begin(), devices.end(), [](const AudioDevice& device) {
        return device.choice == QStringLiteral("pulse");
    });
    ASSERT_NE(server, devices.end());
    ASSERT_GT(server->serverRate, 0) << "the server's mixing rate is unknown";
    const bool testsinkListed = std::any_of(devices.begin(), devices.end(), [](const AudioDevice& device) {
        return device.choice == QStringLiteral("pulse:testsink");
    });
    EXPECT_TRUE(testsinkListed);
    const int otherRate = server->serverRate == 44100 ? 96000 : 44100;
    const AudioFormat source{otherRate, 2, SampleFormat::S16};
    const SignalPathVerdict verdict = judgeSignalPath(
        {source, source, QStringLiteral("pulse"), 1.0F, server->serverRate, server->serverBits, {}});
    EXPECT_FALSE(verdict.bitPerfect);
    EXPECT_TRUE(verdict.reasons.contains(QStringLiteral("声音服务器把 %1 Hz 重采样为 %2 Hz")
                                             .arg(otherRate)
                                             .arg(server->serverRate)));
}

}  // namespace
