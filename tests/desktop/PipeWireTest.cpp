// Playback through PipeWire's PulseAudio server, proven at the sink's
// monitor, and the signal path read from what the server really runs.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Engine/Output/ServerStreamReader.h"
#include "Engine/Output/SignalPathVerdict.h"
#include "Engine/Output/SinkChoice.h"
#include "Eventually.h"
#include "FlacProbe.h"
#include "MemoryKeyring.h"
#include "MonitorRecorder.h"
#include "PipeWireServer.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"

// Plays catalogue tracks through a private PipeWire server's PulseAudio interface and checks the
// sink's monitor for the decoded samples. startWith starts the server with an optional
// configuration drop-in, skipping the test when the server cannot start. It then builds a Wiring
// with the pulse sink at volume 1.0. queue fills the play queue, and recordTrack captures one
// track while reading the server's own stream facts. Recorded bytes are matched against FLAC
// decoded from the service's files, and judgeSignalPath turns format, volume and server facts into
// a verdict. TearDown stops playback, drops the wiring, stops the server and unsets PULSE_SERVER.
ServiceProcess& service();

namespace {

const QString kMonitor = QStringLiteral("testsink.monitor");

// Builds the path from a two-digit track number; for example, album 1003 track 1 gives
// albums/1003/01.flac. Returns an empty array when probing fails.
QByteArray decodedPcm(int albumId, int track) {
    QByteArray pcm;
    const QString file = service().dataDirectory() +
                         QStringLiteral("/data/files/albums/%1/%2.flac").arg(albumId).arg(track, 2, 10, QChar(u'0'));
    return probeFlac(file, &pcm) ? pcm : QByteArray();
}

class PipeWire : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_player != nullptr) m_player->stop();
        m_wiring.reset();
        m_server.stop();
        qunsetenv("PULSE_SERVER");
    }

    // A private PipeWire with `dropIn`, and a player at volume 100 % playing to it.
    bool startWith(const QString& dropIn) {
        QString problem;
        // A server that cannot start leaves its reason in m_skip, and the caller skips with it. A
        // failing track server returns false with m_skip empty.
        if (!m_server.start(&problem, dropIn)) {
            m_skip = problem;
            return false;
        }
        Wiring::Options options = optionsForService(m_dir.path(), service().baseUrl());
        options.keyring = &m_keyring;
        options.makeSink = sinkMakerFor(QStringLiteral("pulse"));
        m_wiring = std::make_unique<Wiring>(std::move(options));
        if (!m_wiring->startLocalTrackServer()) return false;
        m_player = &m_wiring->player();
        m_player->setVolume(1.0F);
        return true;
    }

    // Takes only the first track of each album, which is why recordTrack compares against track 1.
    void queue(const QList<int>& albums) {
        QList<OnlineItemPtr> tracks;
        for (int album : albums)
            tracks << albumTracks(service().baseUrl(), album, m_wiring->config().downloadMusicPath()).first();
        m_wiring->queue().setListArrayWithArray(tracks);
    }

    // Waits until track `index` of the queue plays, then records the monitor
    // in its format until it ends; answers the frames found exact.
    qint64 recordTrack(int index, int album, const AudioFormat& format, ServerStreamFacts* server) {
        // Recording starts only after track `index` is current and has played 0.3 s. The result
        // therefore counts the frames matched from mid-track, not the whole track.
        const auto current = [&] { return m_wiring->queue().currentIndex.get(); };
        if (!eventually([&] { return current() == index && m_player->currentPlaybackTime() >= 0.3; }, 15000)) {
            ADD_FAILURE() << "track " << index << " did not play: " << m_player->lastError().toStdString();
            return 0;
        }
        MonitorRecorder recorder;
        QString problem;
        if (!recorder.start(kMonitor, format, &problem)) {
            ADD_FAILURE() << problem.toStdString();
            return 0;
        }
        *server = readServerStream();
        // The result of eventually is ignored. The recording ends when the track changes, when
        // playback stops, or after 15 seconds, whichever comes first.
        eventually([&] { return current() != index || !m_player->isPlaying(); }, 15000);
        return framesFoundExactly(decodedPcm(album, 1), recorder.stop(), format.bytesPerFrame());
    }

    QTemporaryDir m_dir;
    MemoryKeyring m_keyring;
    PipeWireServer m_server;
    std::unique_ptr<Wiring> m_wiring;
    RVPlayer* m_player = nullptr;
    QString m_skip;
};

TEST_F(PipeWire, WithTheCatalogueRatesAllowedEveryFormatReachesTheMonitorExact) {
    if (!startWith(pipeWireRatesDropIn())) GTEST_SKIP() << m_skip.toStdString();
    struct Case {
        int album;
        AudioFormat format;
    };
    // Album 1001 is 16-bit at 44.1 kHz. The other three are 24-bit samples packed in three bytes,
    // at 48, 96 and 192 kHz.
    const Case cases[] = {{1001, {44100, 2, SampleFormat::S16}},
                          {1002, {48000, 2, SampleFormat::S24In3}},
                          {1003, {96000, 2, SampleFormat::S24In3}},
                          {1004, {192000, 2, SampleFormat::S24In3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.album);
        queue({c.album});
        m_player->playItemIndex(0, true);
        ServerStreamFacts server;
        const qint64 exact = recordTrack(0, c.album, c.format, &server);
        EXPECT_GE(exact, c.format.sampleRate / 4);  // a quarter second at least, up to the track's end
        EXPECT_TRUE(server.known);
        EXPECT_TRUE(server.pipeWire);
        EXPECT_EQ(server.sinkRate, c.format.sampleRate);
        const SignalPathVerdict verdict =
            judgeSignalPath({c.format, c.format, QStringLiteral("pulse"), m_player->volume(), server, {}});
        EXPECT_TRUE(verdict.bitPerfect) << verdict.reasons.join(u'\n').toStdString();
        m_player->stop();
    }
}

// With the default rates the server resamples 96 kHz to 48 kHz, so no frame matches and
// recordTrack returns 0. The verdict must give one fixed reason, advice with a fixed start, and
// the same drop-in the other tests install.
TEST_F(PipeWire, WithTheDefaultRatesA96kHzTrackIsFoundResampledWithTheAdvice) {
    if (!startWith({})) GTEST_SKIP() << m_skip.toStdString();
    queue({1003});
    m_player->playItemIndex(0, true);
    ServerStreamFacts server;
    const AudioFormat format{96000, 2, SampleFormat::S24In3};
    EXPECT_EQ(recordTrack(0, 1003, format, &server), 0);
    ASSERT_TRUE(server.known);
    EXPECT_EQ(server.streamRate, 96000);
    EXPECT_EQ(server.sinkRate, 48000);
    const SignalPathVerdict verdict =
        judgeSignalPath({format, format, QStringLiteral("pulse"), 1.0F, server, {}});
    EXPECT_FALSE(verdict.bitPerfect);
    EXPECT_EQ(verdict.reasons, QStringList{QStringLiteral("声音服务器把 96000 Hz 重采样为 48000 Hz")});
    EXPECT_TRUE(verdict.advice.startsWith(QStringLiteral("PipeWire 允许的采样率中没有 96000 Hz")));
    EXPECT_EQ(verdict.dropIn, pipeWireRatesDropIn());
}

// Plays two tracks back to back, so the sink rate must follow the switch from 44100 to 96000.
TEST_F(PipeWire, A44kHzTrackThenA96kHzOneBothReachTheMonitorExact) {
    if (!startWith(pipeWireRatesDropIn())) GTEST_SKIP() << m_skip.toStdString();
    queue({1001, 1003});
    m_player->playItemIndex(0, true);
    ServerStreamFacts first;
    ServerStreamFacts second;
    EXPECT_GE(recordTrack(0, 1001, {44100, 2, SampleFormat::S16}, &first), 44100 / 4);
    EXPECT_GE(recordTrack(1, 1003, {96000, 2, SampleFormat::S24In3}, &second), 96000 / 4);
    EXPECT_EQ(first.sinkRate, 44100);
    EXPECT_EQ(second.sinkRate, 96000);
}

TEST_F(PipeWire, TheGaplessAlbumReachesTheMonitorAsOneSignal) {
    if (!startWith({})) GTEST_SKIP() << m_skip.toStdString();  // 48 kHz, the album's rate
    const auto album = gaplessAlbum(service());
    ASSERT_TRUE(album);
    const AudioFormat format{album->sampleRate, album->channels, SampleFormat::S24In3};
    m_wiring->queue().setListArrayWithArray(
        albumTracks(service().baseUrl(), int(album->albumId), m_wiring->config().downloadMusicPath()));
    MonitorRecorder recorder;
    QString problem;
    // The recorder starts before playback, so the whole album is captured.
    ASSERT_TRUE(recorder.start(kMonitor, format, &problem)) << problem.toStdString();
    m_player->playItemIndex(0, true);
    const auto last = album->trackIds.size() - 1;
    // The album counts as finished once the last index is current and the player has no media
    // address left, within 60 seconds.
    ASSERT_TRUE(eventually(
        [&] {
            return m_wiring->queue().currentIndex.get() == last && m_player->mediaAddress().isEmpty();
        },
        60000))
        << m_player->lastError().toStdString();
    // From its first sound to its last sample, with nothing inserted or lost at the seams.
    const qsizetype frameBytes = format.bytesPerFrame();
    qsizetype silent = 0;
    while (silent < album->pcm.size() && album->pcm[silent] == 0) ++silent;
    // Leading zero bytes are skipped, and silent % frameBytes adds back the part of a frame they
    // cut. The count is therefore all frames minus the whole silent frames. For example, 6-byte
    // frames, 6000 bytes and 604 silent bytes give (6000 - 604 + 4) / 6 = 900, which is 1000
    // frames minus 100.
    const qint64 expected = (album->pcm.size() - silent + silent % frameBytes) / frameBytes;
    // The monitor hands on what the sink played a little later.
    eventually([&] { return framesFoundExactly(album->pcm, recorder.recorded(), int(frameBytes)) ==
                            expected; },
               10000);
    // After up to 10 seconds of polling recorded(), the final count from stop() must equal the
    // expected frames.
    EXPECT_EQ(framesFoundExactly(album->pcm, recorder.stop(), int(frameBytes)), expected);
}

}  // namespace
