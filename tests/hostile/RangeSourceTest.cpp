// The engine's read path against a hostile server: the HTTP range reader on
// its own (bytes equal to the file from the asked offset, or an error; every
// wait ends on a wake), then the media engine over it (PCM equal to the
// track's, or a failure with its reason; a stop always returns).

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine/MediaPlayer.h"
#include "Engine/Output/CaptureSink.h"
#include "Engine/Source/HttpRangeSource.h"
#include "Eventually.h"
#include "HostileServer.h"
#include "HostileTest.h"

namespace {

constexpr qint64 kStallAfter = 64 * 1024;  // what the stalling and resetting modes send
constexpr qint64 kShortLength = 3000;      // what "short" announces

// Runs `work` on a thread of its own, which it owns; finishedWithin() waits on
// the main thread for at most the time given. A test that finds the work stuck
// stops the server, which ends the work's socket, before the destructor joins.
class Background {
public:
    explicit Background(std::function<void()> work)
        : m_thread([this, work = std::move(work)] {
              work();
              std::lock_guard lock(m_mutex);
              m_done = true;
              m_changed.notify_all();
          }) {}
    ~Background() { m_thread.join(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool finishedWithin(int timeoutMs) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_done; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_thread;
};

// What a reader thread got from the source: the bytes and the last result.
// Written by the reader thread; the main thread reads `bytes` only once it has ended.
struct Reading {
    std::int64_t opened = 1;
    QByteArray bytes;
    std::atomic<std::int64_t> count{0};
    std::int64_t last = 1;
    std::atomic<bool> keptEnough{false};
};

// Opens at `offset` and reads until the end, a failure, an interruption or `keep`
// bytes; with `drainAfter`, reads on (discarding) until a read returns no bytes.
void readFrom(HttpRangeSource& source, std::int64_t offset, std::int64_t keep, bool drainAfter,
              Reading& into) {
    into.opened = source.openAt(offset);
    if (into.opened != 0) return;
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (;;) {
        into.last = source.read(chunk.data(), std::int64_t(chunk.size()));
        if (into.last <= 0) break;
        const std::int64_t wanted = std::min<std::int64_t>(into.last, keep - into.bytes.size());
        into.bytes.append(reinterpret_cast<const char*>(chunk.data()), wanted);
        into.count += into.last;
        if (into.bytes.size() >= keep && !into.keptEnough.exchange(true) && !drainAfter) break;
    }
    into.keptEnough = true;
}

enum class SourceOutcome {
    Exact,      // the file's bytes from the offset, then the end
    Refused,    // only the file's bytes from the offset, then an error
    Floods,     // the file's bytes from the offset, more keep coming; a wake ends the read
    Stalls,     // the bytes sent, then a wait that a wake ends
    Announced,  // exactly the answer's Content-Length of the file's bytes, then the end
};

struct SourceCase {
    const char* route;
    std::int64_t offset;
    SourceOutcome outcome;
    const char* error;  // words the reason of a refusal holds
};

}  // namespace

TEST(HostileRangeSource, GivesTheFilesBytesOrAnErrorAndEveryWaitEndsOnAWake) {
    const HostileTrack& track = hostileTrack();
    const std::int64_t size = track.bytes.size();
    const SourceCase cases[] = {
        {"honest", 0, SourceOutcome::Exact, ""},
        {"honest", 200'000, SourceOutcome::Exact, ""},
        {"long-close", 0, SourceOutcome::Refused, "does not match its range"},
        {"long-close", 200'000, SourceOutcome::Refused, "does not match its range"},
        {"short", 0, SourceOutcome::Announced, ""},
        {"short", 200'000, SourceOutcome::Refused, "does not match its range"},
        {"wrong-start", 0, SourceOutcome::Refused, "another range"},
        {"wrong-start", 200'000, SourceOutcome::Refused, "another range"},
        {"ignore-range", 200'000, SourceOutcome::Exact, ""},
        {"endless", 0, SourceOutcome::Floods, ""},
        {"endless", 200'000, SourceOutcome::Floods, ""},
        {"stall", 0, SourceOutcome::Stalls, ""},
        {"stall", 200'000, SourceOutcome::Stalls, ""},
        {"reset", 0, SourceOutcome::Refused, "reset"},
        {"huge", 0, SourceOutcome::Floods, ""},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " from byte " + std::to_string(c.offset));
        HostileServer server(track.path);
        ASSERT_TRUE(server.isRunning()) << server.startError().toStdString();
        const QByteArray expected = track.bytes.mid(c.offset);
        WakeSignal wake;
        HttpRangeSource source(server.trackUrl(QLatin1String(c.route)), wake);
        Reading reading;
        const bool floods = c.outcome == SourceOutcome::Floods;
        // A flood is kept to the file and a megabyte more; the rest is read and dropped.
        const std::int64_t keep = floods ? size + 1024 * 1024 : 64LL * 1024 * 1024;
        Background reader([&] { readFrom(source, c.offset, keep, floods, reading); });

        switch (c.outcome) {
            case SourceOutcome::Exact:
            case SourceOutcome::Refused:
            case SourceOutcome::Announced:
                if (!reader.finishedWithin(15'000)) {
                    ADD_FAILURE() << "the read did not end";
                    server.stop();
                    continue;
                }
                break;
            case SourceOutcome::Floods:
                if (!eventually([&] { return reading.keptEnough.load(); }, 15'000)) {
                    ADD_FAILURE() << "the file's bytes did not come";
                    server.stop();
                    continue;
                }
                wake.wake();
                if (!reader.finishedWithin(5'000)) {
                    ADD_FAILURE() << "a wake did not end a read while bytes kept coming";
                    server.stop();
                    continue;
                }
                break;
            case SourceOutcome::Stalls:
                if (!eventually(
                        [&] {
                            return server.stats(QLatin1String(c.route)).value("stalled").toInt() ==
                                       1 &&
                                   reading.count.load() == kStallAfter;
                        },
                        15'000)) {
                    ADD_FAILURE() << "the server did not stall the read";
                    server.stop();
                    continue;
                }
                EXPECT_FALSE(reader.finishedWithin(0));  // it waits for the rest
                wake.wake();
                if (!reader.finishedWithin(5'000)) {
                    ADD_FAILURE() << "a wake did not end a read that waits for bytes";
                    server.stop();
                    continue;
                }
                break;
        }

        const QByteArray& got = reading.bytes;
        // Whatever came is the file from the offset asked for (a flood's filler follows it).
        const qsizetype common = std::min(got.size(), expected.size());
        EXPECT_EQ(got.left(common), expected.left(common)) << "wrong bytes";
        switch (c.outcome) {
            case SourceOutcome::Exact:
                EXPECT_EQ(reading.opened, 0) << source.error().toStdString();
                EXPECT_EQ(reading.last, 0) << source.error().toStdString();
                EXPECT_EQ(got.size(), expected.size());
                EXPECT_EQ(source.size(), size);
                break;
            case SourceOutcome::Refused:
                EXPECT_TRUE(reading.opened == ByteSource::kFailed ||
                            reading.last == ByteSource::kFailed)
                    << "opened " << reading.opened << ", last read " << reading.last;
                EXPECT_TRUE(source.error().contains(QLatin1String(c.error)))
                    << source.error().toStdString();
                break;
            case SourceOutcome::Announced:
                EXPECT_EQ(reading.count.load(), kShortLength);  // not a byte beyond the answer
                EXPECT_EQ(reading.last, 0);
                EXPECT_EQ(source.size(), kShortLength);
                break;
            case SourceOutcome::Floods:
                EXPECT_EQ(reading.last, ByteSource::kInterrupted);
                EXPECT_GT(reading.count.load(), size);
                EXPECT_EQ(got.left(expected.size()), expected);
                break;
            case SourceOutcome::Stalls:
                EXPECT_EQ(reading.last, ByteSource::kInterrupted);
                EXPECT_EQ(got, expected.left(kStallAfter));
                break;
        }
    }
}

namespace {

// The engine playing a server route into an unpaced capture sink, from the
// constructor on. Main thread only; the PCM arrives on the session's thread
// under a lock. Destroying it stops the session and joins its thread.
class EnginePlay {
public:
    explicit EnginePlay(const QString& address)
        : m_player([this] {
              auto sink = std::make_unique<CaptureSink>(false);
              sink->setTap(
                  [this](const std::uint8_t* data, std::int64_t bytes, const AudioFormat&) {
                      std::lock_guard lock(m_mutex);
                      m_pcm.append(reinterpret_cast<const char*>(data), bytes);
                  });
              return sink;
          }) {
        QObject::connect(&m_player, &MediaPlayer::playbackFinished,
                         [this](int reason) { m_finish = reason; });
        m_player.playFromAddress(address);
    }

    MediaPlayer& player() { return m_player; }
    int finish() const { return m_finish; }  // -1 while playing
    QByteArray pcm() {
        std::lock_guard lock(m_mutex);
        return m_pcm;
    }

private:
    std::mutex m_mutex;
    QByteArray m_pcm;
    int m_finish = -1;
    MediaPlayer m_player;
};

// A watchdog for a stop on the main thread: kills the server from its own
// thread when returned() has not come within the cap, so a stuck session gets
// its socket cut and the test fails instead of hanging. Never blocks but in
// returned(), which joins the watchdog.
class StopGuard {
public:
    StopGuard(HostileServer& server, int timeoutMs)
        : m_thread([this, &server, timeoutMs] {
              std::unique_lock lock(m_mutex);
              if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [this] { return m_returned; })) {
                  m_fired = true;
                  server.killNow();
              }
          }) {}
    ~StopGuard() { returned(); }
    void returned() {
        {
            std::lock_guard lock(m_mutex);
            m_returned = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    bool fired() const { return m_fired; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_returned = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

enum class PlayOutcome {
    Exact,   // ends, and the PCM is the track's
    Fails,   // fails with a reason; what was played is the track's start
    Stalls,  // waits for bytes; a stop returns at once
};

struct PlayCase {
    const char* route;
    PlayOutcome outcome;
    const char* error;
};

QByteArray md5(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

}  // namespace

TEST(HostileRangeSource, TheEnginePlaysTheTrackExactlyOrFailsWithAReason) {
    const HostileTrack& track = hostileTrack();
    QByteArray reference;  // the PCM of the honest route, checked against STREAMINFO's MD5
    const PlayCase cases[] = {
        {"honest", PlayOutcome::Exact, ""},
        {"long-close", PlayOutcome::Fails, "does not match its range"},
        {"short", PlayOutcome::Fails, "ends before its last sample"},
        {"wrong-start", PlayOutcome::Fails, "another range"},
        {"ignore-range", PlayOutcome::Exact, ""},
        {"endless", PlayOutcome::Exact, ""},
        {"stall", PlayOutcome::Stalls, ""},
        {"reset", PlayOutcome::Fails, "reset"},
        {"huge", PlayOutcome::Exact, ""},
        {"html", PlayOutcome::Fails, "not a FLAC stream"},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.route);
        HostileServer server(track.path);
        ASSERT_TRUE(server.isRunning()) << server.startError().toStdString();
        auto play = std::make_unique<EnginePlay>(server.trackUrl(QLatin1String(c.route)));
        if (c.outcome == PlayOutcome::Stalls) {
            EXPECT_TRUE(eventually(
                [&] { return server.stats(QLatin1String(c.route)).value("stalled").toInt() == 1; },
                15'000));
        } else {
            EXPECT_TRUE(eventually([&] { return play->finish() >= 0; }, 20'000))
                << "the engine did not finish";
        }
        const int finish = play->finish();
        const QString error = play->player().lastError();
        const QByteArray pcm = play->pcm();
        {
            StopGuard guard(server, 5'000);
            play.reset();  // stops and joins the session
            guard.returned();
            EXPECT_FALSE(guard.fired()) << "stopping the engine hung";
        }
        switch (c.outcome) {
            case PlayOutcome::Exact:
                EXPECT_EQ(finish, MediaPlayer::Ended) << error.toStdString();
                EXPECT_EQ(md5(pcm), track.pcmMd5) << pcm.size() << " bytes of PCM";
                if (reference.isEmpty()) reference = pcm;
                break;
            case PlayOutcome::Fails:
                EXPECT_EQ(finish, MediaPlayer::Error);
                EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
                ASSERT_FALSE(reference.isEmpty());
                EXPECT_EQ(pcm, reference.left(pcm.size()));
                EXPECT_LT(pcm.size(), reference.size());
                break;
            case PlayOutcome::Stalls:
                EXPECT_EQ(finish, -1);
                ASSERT_FALSE(reference.isEmpty());
                EXPECT_EQ(pcm, reference.left(pcm.size()));
                break;
        }
    }
}
