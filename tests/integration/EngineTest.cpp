// The media engine reading catalogue files through the local track server
// into the capture sink.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <mutex>
#include <utility>

#include "Core/WebServer/LocalTrackServer.h"
#include "Core/WebServer/RVPlayFileReader.h"
#include "Engine/MediaPlayer.h"
#include "Engine/Output/CaptureSink.h"
#include "Engine/Output/PulseSink.h"
#include "FlacProbe.h"
#include "PulseServer.h"
#include "ServiceTest.h"

namespace {

// Shared between the sink's tap, which appends samples and records their format, and the test
// thread, which reads them through captured(); the mutex guards both fields.
struct Capture {
    std::mutex mutex;
    QByteArray bytes;
    AudioFormat format;
};

class Engine : public ::testing::Test {
protected:
    // The download directory must exist before serve() copies into it, and the server must run
    // before any player is given an address.
    void SetUp() override {
        QDir().mkpath(m_root.filePath(QStringLiteral("users/0/download")));
        ASSERT_TRUE(m_server.start());
    }

    // Puts a catalogue file under the data root and registers it as the play file.
    QString serve(const QString& catalogueFile) {
        const QString source = albumFile(catalogueFile);
        // The target name is always the same, and QFile::copy does not overwrite, so the previous
        // copy is removed first.
        const QString target = m_root.filePath(QStringLiteral("users/0/download/.playtemp.vesk"));
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(source, target));
        // m_downloaded tells the reader how many bytes count as present. Setting it to the whole
        // size makes the file complete; tests that lower it afterwards simulate a partial
        // download.
        m_downloaded = quint64(QFileInfo(target).size());
        m_reader.setPlayFile(target);
        return m_server.baseUrl() + QStringLiteral("/users/0/download/.playtemp.vesk");
    }

    // Returns a factory, so each MediaPlayer builds its own CaptureSink. All of these sinks append
    // to the one m_capture, which tests empty before a run they compare.
    MediaPlayer::SinkFactory capturing(bool paced) {
        return [this, paced] {
            auto sink = std::make_unique<CaptureSink>(paced);
            sink->setTap(
                [this](const std::uint8_t* data, std::int64_t bytes, const AudioFormat& format) {
                    std::lock_guard lock(m_capture.mutex);
                    m_capture.bytes.append(reinterpret_cast<const char*>(data), bytes);
                    m_capture.format = format;
                });
            return sink;
        };
    }

    // Waits for playbackFinished; returns its reason, -1 on time-out.
    static int waitForFinish(MediaPlayer& player, int timeoutMs = 30000) {
        QSignalSpy finished(&player, &MediaPlayer::playbackFinished);
        if (!finished.wait(timeoutMs)) return -1;
        // The first argument of the first emission is the finish reason, compared against
        // MediaPlayer::Ended or Error.
        return finished.takeFirst().at(0).toInt();
    }

    QByteArray captured() {
        std::lock_guard lock(m_capture.mutex);
        return m_capture.bytes;
    }

    // Declaration order matters: m_downloaded and m_root are built before m_reader and m_server,
    // which take the counter and the root path.
    std::atomic<quint64> m_downloaded{0};
    QTemporaryDir m_root;
    RVPlayFileReader m_reader{m_downloaded};
    LocalTrackServer m_server{m_root.path(), m_reader};
    Capture m_capture;
};

}  // namespace

TEST_F(Engine, BitPerfectForEveryCatalogueFormat) {
    for (const char* file : {"1001/01.flac", "1002/01.flac", "1003/01.flac", "1004/01.flac"}) {
        SCOPED_TRACE(file);
        const QString address = serve(QLatin1String(file));
        const auto probe = probeFlac(albumFile(QLatin1String(file)));
        ASSERT_TRUE(probe);
        {
            std::lock_guard lock(m_capture.mutex);
            m_capture.bytes.clear();
        }
        // An unpaced sink takes the whole file, and the MD5 of everything captured must equal the
        // STREAMINFO MD5.
        MediaPlayer player(capturing(false));
        player.playFromAddress(address);
        ASSERT_EQ(waitForFinish(player), MediaPlayer::Ended) << player.lastError().toStdString();
        EXPECT_EQ(QCryptographicHash::hash(captured(), QCryptographicHash::Md5),
                  probe->streamInfoMd5);
        const SignalPath path = player.signalPath();
        // No conversion, identical source and output formats, and the file's own rate together
        // mean the output is bit-perfect.
        EXPECT_FALSE(path.converted) << path.reason.toStdString();
        EXPECT_EQ(path.source, path.output);
        EXPECT_EQ(path.output.sampleRate, probe->sampleRate);
    }
}

TEST_F(Engine, SeeksLandOnTheExactFrame) {
    const QString file = QStringLiteral("1003/02.flac");
    QByteArray reference;
    ASSERT_TRUE(probeFlac(albumFile(file), &reference));
    const QString address = serve(file);
    // Two channels of 3-byte samples give 6 bytes per frame in this 24-bit file.
    const int bytesPerFrame = 2 * 3;

    MediaPlayer player(capturing(false));
    player.playFromAddress(address, 1.25);  // start at 1.25 s
    ASSERT_EQ(waitForFinish(player), MediaPlayer::Ended);
    // 1.25 s at 96000 Hz is 120000 frames, or 720000 bytes, so everything from there on must be
    // captured and nothing before it.
    const qint64 start = qint64(1.25 * 96000) * bytesPerFrame;
    EXPECT_EQ(captured(), reference.mid(start));

    {
        std::lock_guard lock(m_capture.mutex);
        m_capture.bytes.clear();
    }
    // Paced capture keeps the player still playing when the seek is issued after 0.25 s.
    MediaPlayer paced(capturing(true));
    paced.playFromAddress(address);
    QSignalSpy started(&paced, &MediaPlayer::playbackStateChanged);
    ASSERT_TRUE(started.wait(5000));
    ASSERT_TRUE(waitUntil([&] { return paced.currentPlaybackTime() > 0.25; }, 5000));
    paced.seekToTime(3.5);
    ASSERT_EQ(waitForFinish(paced), MediaPlayer::Ended);
    const QByteArray all = captured();
    const qint64 target = qint64(3.5 * 96000) * bytesPerFrame;
    // 3.5 s is 336000 frames, or byte 2016000; the 4096 reference bytes from there locate where
    // the seek landed in the capture.
    const qsizetype found = all.indexOf(reference.mid(target, 4096));
    ASSERT_GT(found, 0);
    EXPECT_EQ(all.mid(found),
              reference.mid(target));  // from the seek on, exactly the track's frames
    // Before that point the capture must equal the track's start, so playback ran unbroken from 0
    // up to the seek.
    EXPECT_EQ(all.left(found), reference.left(found));  // and before it, its beginning
}

TEST_F(Engine, VolumePauseAndFailure) {
    const QString file = QStringLiteral("1001/02.flac");
    QByteArray reference;
    ASSERT_TRUE(probeFlac(albumFile(file), &reference));
    MediaPlayer half(capturing(false));
    half.setVolume(0.5F);
    half.playFromAddress(serve(file));
    ASSERT_EQ(waitForFinish(half), MediaPlayer::Ended);
    const QByteArray quiet = captured();
    ASSERT_EQ(quiet.size(), reference.size());
    const auto* in = reinterpret_cast<const qint16*>(reference.constData());
    const auto* out = reinterpret_cast<const qint16*>(quiet.constData());
    for (qsizetype i = 0; i < reference.size() / 2; i += 997)
        ASSERT_EQ(out[i], qint16(in[i] * 50 / 100)) << i;

    MediaPlayer paced(capturing(true));
    paced.playFromAddress(serve(file));
    QSignalSpy state(&paced, &MediaPlayer::playbackStateChanged);
    ASSERT_TRUE(state.wait(5000));
    EXPECT_TRUE(paced.isPlaying());
    paced.pause();
    EXPECT_EQ(paced.playbackState(), MediaPlayer::Paused);
    // The position may still move briefly after pause(), so the reading is taken only once it has
    // held for 50 ms.
    ASSERT_TRUE(waitUntilSteady([&] { return paced.currentPlaybackTime(); }, 50, 2000));
    const double pausedAt = paced.currentPlaybackTime();
    QTest::qWait(400);  // a window in which a paused player must not move
    EXPECT_NEAR(paced.currentPlaybackTime(), pausedAt, 0.01);
    paced.play();
    EXPECT_TRUE(waitUntil([&] { return paced.currentPlaybackTime() > pausedAt + 0.2; }, 3000));
    paced.stop();

    QFile corrupt(m_root.filePath(QStringLiteral("users/0/download/.playtemp.vesk")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // 200000 filler bytes that are no FLAC, all marked as downloaded, so the open fails on content
    // rather than waiting for more bytes.
    corrupt.write(QByteArray(200000, '\x5a'));
    corrupt.close();
    m_downloaded = 200000;
    m_reader.setPlayFile(corrupt.fileName());
    MediaPlayer broken(capturing(false));
    broken.playFromAddress(m_server.baseUrl() + QStringLiteral("/users/0/download/.playtemp.vesk"));
    EXPECT_EQ(waitForFinish(broken), MediaPlayer::Error);
    EXPECT_FALSE(broken.lastError().isEmpty());
}

// What a listener of the "prepared" announcement does to the media must hold:
// before, the player went on to the media it had just dropped.
TEST_F(Engine, AListenerMayStopOrReplaceTheMediaItIsToldOf) {
    const QString address = serve(QStringLiteral("1001/01.flac"));
    struct Case {
        const char* name;
        std::function<void(MediaPlayer&)> onPrepared;
        MediaPlayer::PlaybackState after;
    };
    const Case cases[] = {
        {"stopped", [](MediaPlayer& player) { player.stop(); }, MediaPlayer::Stopped},
        {"replaced", [&address](MediaPlayer& player) { player.playFromAddress(address); },
         MediaPlayer::Playing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPlayer player(capturing(true));
        bool acted = false;
        QObject::connect(&player, &MediaPlayer::loadStateChanged, [&] {
            // Acts only on the first emission, because the listener's own stop or new play can
            // announce another load state that must not be acted on again.
            if (std::exchange(acted, true)) return;
            c.onPrepared(player);
        });
        player.playFromAddress(address);
        ASSERT_TRUE(waitUntil([&] { return acted; }, 10000));
        // Stopping must leave the player stopped, and replacing must leave it playing the new
        // media.
        EXPECT_TRUE(waitUntil([&] { return player.playbackState() == c.after; }, 5000))
            << player.playbackState();
        player.stop();
    }
}

TEST_F(Engine, PlaysInRealTimeThroughAPulseAudioServer) {
    PulseServer pulse;
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();
    const QString file = QStringLiteral("1001/01.flac");  // 3.0 s at 16/44.1
    // A real PulseSink playing to the PulseAudio server started above, so the pace is real time
    // rather than capture speed.
    MediaPlayer player([] { return std::make_unique<PulseSink>(); });
    QSignalSpy state(&player, &MediaPlayer::playbackStateChanged);
    player.playFromAddress(serve(file));
    ASSERT_TRUE(state.wait(5000)) << player.lastError().toStdString();
    ASSERT_TRUE(player.isPlaying()) << player.lastError().toStdString();
    // The null sink has a fixed latency of up to 2 s: measure the pace once sound is "heard".
    QElapsedTimer clock;
    clock.start();
    // Measuring starts once 0.1 s of position has passed, which skips the sink's start-up latency.
    ASSERT_TRUE(waitUntil([&] { return player.currentPlaybackTime() >= 0.1; }, 4000));
    const double firstPosition = player.currentPlaybackTime();
    const qint64 firstTime = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return clock.elapsed() - firstTime >= 1000; }, 2000));
    // Seconds of track per second of wall clock: 1.0 s of position over 1.02 s elapsed gives about
    // 0.98.
    const double pace = (player.currentPlaybackTime() - firstPosition) /
                        (double(clock.elapsed() - firstTime) / 1000.0);
    EXPECT_NEAR(pace, 1.0, 0.1);  // within 10 % of real time
    ASSERT_EQ(waitForFinish(player, 10000), MediaPlayer::Ended);
    EXPECT_GE(clock.elapsed(), 2700);                      // a 3 s track cannot end sooner
    EXPECT_NEAR(player.currentPlaybackTime(), 3.0, 0.05);  // everything was heard
    EXPECT_FALSE(player.signalPath().converted);
    EXPECT_EQ(player.signalPath().sinkName, QStringLiteral("pulse"));
}

TEST_F(Engine, AnIncompleteFilePlaysAndSeeksInsideThePartOnDisk) {
    const QString file = QStringLiteral("1004/02.flac");  // 24/192, 3.8 s
    QByteArray reference;
    ASSERT_TRUE(probeFlac(albumFile(file), &reference));
    const QString address = serve(file);
    const quint64 size = m_downloaded;
    // Only 80 % of the bytes count as on disk, and reads past that point wait until m_downloaded
    // grows.
    m_downloaded = size * 8 / 10;  // 80 % on disk

    MediaPlayer player(capturing(false));
    player.setDownloadProgress(0.8);
    QSignalSpy state(&player, &MediaPlayer::playbackStateChanged);
    player.playFromAddress(address);
    ASSERT_TRUE(state.wait(3000)) << "opening must not need the end of the file";
    const qint64 frameBytes = 6;
    // 1.5 s at 192000 Hz is 288000 frames of 6 bytes, or byte 1728000; the 4096 bytes from there
    // mark the seek target.
    const QByteArray atTarget = reference.mid(qint64(1.5 * 192000) * frameBytes, 4096);
    // The decoder runs ahead to the end of the part on disk and waits there.
    ASSERT_TRUE(waitUntil([&] { return captured().contains(atTarget); }, 3000));
    // A capture size steady for 50 ms means the decoder has stalled at the end of the on-disk
    // part, so the seek below happens while a read is blocked.
    ASSERT_TRUE(waitUntilSteady([&] { return captured().size(); }, 50, 3000));
    player.seekToTime(1.5);  // back, while a read waits for bytes not downloaded
    // A second copy of the target bytes shows the seek went back and played from 1.5 s again.
    ASSERT_TRUE(waitUntil([&] { return captured().count(atTarget) == 2; }, 3000))
        << "the seek must land without the rest of the file";

    m_downloaded = size;  // the download completes
    ASSERT_EQ(waitForFinish(player), MediaPlayer::Ended);
    const QByteArray all = captured();
    // From the last occurrence of the target to the end, the capture must be the track from 1.5 s
    // on, so the completed download was played through.
    EXPECT_EQ(all.mid(all.lastIndexOf(atTarget)), reference.mid(qint64(1.5 * 192000) * frameBytes));
}

TEST_F(Engine, WithoutASeekTableAnIncompleteFileSeeksByBytePosition) {
    const QString file = QStringLiteral("1003/01.flac");  // 24/96, 3.8 s
    QByteArray reference;
    ASSERT_TRUE(probeFlac(albumFile(file), &reference));
    const QString address = serve(file);
    // Turn the seek table into padding: the engine then knows no seek points.
    QFile flac(m_root.filePath(QStringLiteral("users/0/download/.playtemp.vesk")));
    ASSERT_TRUE(flac.open(QIODevice::ReadWrite));
    // Offset 42 is the header of the first metadata block after STREAMINFO: 4 bytes of fLaC, a
    // 4-byte block header and 34 bytes of STREAMINFO. The header's low 7 bits give the block type,
    // where 3 is SEEKTABLE. Rewriting the type as 1, PADDING, keeps the last-block bit 0x80 and
    // the block length unchanged.
    flac.seek(42);
    char header = 0;
    flac.getChar(&header);
    ASSERT_EQ(header & 0x7F, 3);
    flac.seek(42);
    flac.putChar(char((header & 0x80) | 1));
    flac.close();
    const quint64 size = m_downloaded;
    // 70 % on disk, and the 2.0 s target must lie before that point, since it is waited for before
    // the seek.
    m_downloaded = size * 7 / 10;

    MediaPlayer player(capturing(false));
    player.setDownloadProgress(0.7);
    QSignalSpy state(&player, &MediaPlayer::playbackStateChanged);
    player.playFromAddress(address);
    ASSERT_TRUE(state.wait(3000));
    const QByteArray atTarget = reference.mid(qint64(2.0 * 96000) * 6, 4096);
    // The decoder runs ahead to the end of the part on disk and waits there.
    ASSERT_TRUE(waitUntil([&] { return captured().contains(atTarget); }, 3000));
    ASSERT_TRUE(waitUntilSteady([&] { return captured().size(); }, 50, 3000));
    player.seekToTime(2.0);
    EXPECT_TRUE(waitUntil([&] { return captured().count(atTarget) == 2; }, 3000))
        << "the seek must land without the rest of the file";
    // A byte-position seek only estimates the time, so the position may be off by up to 0.7 s
    // either way.
    EXPECT_NEAR(player.currentPlaybackTime(), 2.0, 0.7);
    m_downloaded = size;
    ASSERT_EQ(waitForFinish(player), MediaPlayer::Ended);
    const QByteArray tail = reference.right(8192);
    // Ending with the reference's last 8192 bytes shows playback reached the true end once all
    // bytes counted as present.
    EXPECT_TRUE(captured().endsWith(tail));  // and went on to the true end
}
