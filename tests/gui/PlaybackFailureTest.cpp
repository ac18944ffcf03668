// A track that cannot be heard is said in the window: an output that cannot
// be opened and one that takes no samples each bring the notice with the
// track's title and the reason, and the control bar stops claiming to play.

#include <gtest/gtest.h>

#include <QFile>

#include <condition_variable>
#include <mutex>

#include "Eventually.h"
#include "MainWindowFixture.h"
#include "Playback/RVPlayList.h"
#include "UI/PlaybackNotice.h"
#include "UI/RVMainWindow.h"

namespace {

// A device that is not there.
class RefusingSink : public AudioSink {
public:
    // Reports failure by writing the reason through `error` and returning no format; `error` is
    // dereferenced without a null check.
    std::optional<AudioFormat> open(const AudioFormat&, QString* error) override {
        *error = QStringLiteral("no device answers");
        return std::nullopt;
    }
    // Rejects every write.
    bool write(const std::uint8_t*, std::int64_t) override { return false; }
    void pause(bool) override {}
    std::int64_t latencyFrames() const override { return 0; }
    void drain() override {}
    void close() override {}
    QString name() const override { return QStringLiteral("refusing"); }
};

// A device that opens and then never takes a sample: its write holds until interrupted.
class SilentSink : public AudioSink {
public:
    // The counter is shared with the test, so it can still be read after the player destroys the
    // sink.
    explicit SilentSink(std::shared_ptr<int> released) : m_released(std::move(released)) {}
    // Accepts the requested format unchanged, so the player goes on to writing samples.
    std::optional<AudioFormat> open(const AudioFormat& wanted, QString*) override { return wanted; }
    // Blocks the writing thread until interrupt() sets the flag, then counts one release and
    // reports failure. The predicate form returns at once if the interrupt came first and ignores
    // spurious wake-ups.
    bool write(const std::uint8_t*, std::int64_t) override {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_interrupted; });
        ++*m_released;
        return false;
    }
    void pause(bool) override {}
    std::int64_t latencyFrames() const override { return 0; }
    void drain() override {}
    void close() override {}
    QString name() const override { return QStringLiteral("silent"); }
    // The flag is set under the same mutex the waiter holds, so a write about to wait cannot miss
    // the notification.
    void interrupt() override {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_wake.notify_all();
    }

private:
    std::shared_ptr<int> m_released;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_interrupted = false;
};

class PlaybackFailure : public MainWindowFixture {
protected:
    // Hands album 1002's playlist file to the pages callback, as the album page does. An ASSERT in
    // this void helper ends only the helper, not the test.
    void playAlbum() {
        QFile album(service().dataDirectory() + QStringLiteral("/data/playlists/1002.txt"));
        ASSERT_TRUE(album.open(QIODevice::ReadOnly));
        m_pages->webViewCallbackWithMessage(QString::fromUtf8(album.readAll()));
    }
    PlaybackNotice& notice() { return *m_controller->playbackNotice(); }
    ControlBar& bar() { return *m_controller->window().bottomBarView; }
};

}  // namespace

// With every output refusing to open, the notice must appear within 5 s of starting play. The
// queue must stay on the first track rather than moving on. The player must stop, the play button
// must show play, and the track must be marked failed.
TEST_F(PlaybackFailure, AnOutputThatCannotOpenIsSaidWithTheTrackAndPlaybackStops) {
    signIn();
    m_wiring->player().setSinkFactory([] { return std::make_unique<RefusingSink>(); });
    QElapsedTimer clock;
    clock.start();
    playAlbum();
    const OnlineItemPtr first = m_wiring->queue().currentMediaItem();
    ASSERT_TRUE(first);
    ASSERT_TRUE(eventually([&] { return notice().isVisible(); }, 5000));
    // Measured from just before playAlbum, so it covers loading and the failed open.
    EXPECT_LT(clock.elapsed(), 5000);
    // Each next track would meet the same missing device: playback stops at the first.
    ASSERT_TRUE(eventually([&] { return notice().text().contains(QStringLiteral("播放已停止")); }, 5000))
        << notice().text().toStdString();
    EXPECT_TRUE(notice().text().startsWith(QStringLiteral("《%1》无法播放").arg(first->name)));
    EXPECT_EQ(m_wiring->queue().currentMediaItem()->musicid, first->musicid);
    EXPECT_TRUE(notice().text().contains(QStringLiteral("没有可用的音频输出")));
    EXPECT_FALSE(m_wiring->player().bIsPlaying.get());
    EXPECT_EQ(bar().btnPlay->imageName(), QStringLiteral("play"));
    EXPECT_TRUE(m_wiring->player().hasFailed(first->musicid));
}

// SilentSink opens but never completes a write. The player must report an OutputSilent failure for
// the first track and stop, instead of staying "playing" at a frozen position. It must also
// interrupt the held write.
TEST_F(PlaybackFailure, AnOutputThatTakesNoSamplesIsAFailureNotAFrozenPosition) {
    signIn();
    auto released = std::make_shared<int>(0);
    // The factory captures the counter by value, so each sink it makes shares it.
    m_wiring->player().setSinkFactory([released] { return std::make_unique<SilentSink>(released); });
    QStringList failures;
    // Records every failure's title; the kind is checked on each emission, not only the first.
    QObject::connect(&m_wiring->player(), &RVPlayer::trackFailed,
                     [&](const QString& title, const QString&, TrackFailure::Kind kind) {
                         failures << title;
                         EXPECT_EQ(kind, TrackFailure::Kind::OutputSilent);
                     });
    playAlbum();
    const OnlineItemPtr first = m_wiring->queue().currentMediaItem();
    ASSERT_TRUE(first);
    ASSERT_TRUE(eventually([&] { return m_wiring->player().bIsPlaying.get(); }, 5000));
    QElapsedTimer clock;
    clock.start();
    // The wait allows 6000 ms but the next check requires under 5000, so a slow detection shows as
    // a measured time rather than a bare timeout.
    ASSERT_TRUE(eventually([&] { return !failures.isEmpty(); }, 6000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(failures.first(), first->name);
    ASSERT_TRUE(eventually([&] { return notice().isVisible(); }, 1000));
    EXPECT_TRUE(notice().text().contains(QStringLiteral("《%1》").arg(first->name)));
    EXPECT_TRUE(notice().text().contains(QStringLiteral("音频输出没有在播放")))
        << notice().text().toStdString();
    EXPECT_FALSE(m_wiring->player().bIsPlaying.get());
    EXPECT_EQ(bar().btnPlay->imageName(), QStringLiteral("play"));
    // The held write was let go: nothing of the failed media stays behind.
    EXPECT_TRUE(eventually([&] { return *released == 1; }, 3000));
}

// Before sign-in and with no track, the bar shows the placeholder text and disables play, next and
// previous. Once a queue has a current item, play and next become enabled.
TEST_F(PlaybackFailure, WithNoTrackTheControlBarSaysSoAndOffersNothingToPlay) {
    EXPECT_EQ(bar().txtMusicInfo->text(), QStringLiteral("vesk 高于音乐"));
    EXPECT_EQ(bar().txtMusicArtist->text(), QStringLiteral(" "));
    EXPECT_FALSE(bar().btnPlay->isEnabled());
    EXPECT_FALSE(bar().btnNext->isEnabled());
    EXPECT_FALSE(bar().btnPrevious->isEnabled());
    signIn();
    playAlbum();
    ASSERT_TRUE(eventually([&] { return m_wiring->queue().currentMediaItem() != nullptr; }, 5000));
    EXPECT_TRUE(bar().btnPlay->isEnabled());
    EXPECT_TRUE(bar().btnNext->isEnabled());
}

// A stalled transfer must show the reconnecting text and a seconds countdown while playback still
// counts as playing. Once the fault rules are removed, the waiting text must clear without any
// failure notice.
TEST_F(PlaybackFailure, AnOutageBeingRiddenOutIsShownAndGoesWhenAudioFlows) {
    signIn();
    // An ASSERT inside this lambda ends only the lambda. A non-200 answer marks the test failed,
    // but the test carries on.
    auto fault = [](const QByteArray& rule) {
        ASSERT_EQ(Http::post(service().baseUrl() + QStringLiteral("__control/faults"), rule,
                             "application/json")
                      .status,
                  200);
    };
    // Two rules for album 1002's files: one with a drop size and a count of 1, then a 503 for the
    // same path.
    fault(R"({"path": "files/albums/1002/", "drop": 200000, "count": 1})");
    fault(R"({"path": "files/albums/1002/", "status": 503})");  // then the service is gone
    playAlbum();
    // The streamed player and bar values are printed only if the wait fails.
    ASSERT_TRUE(eventually(
        [&] { return bar().txtWaiting->text().contains(QStringLiteral("网络断开，正在重新连接")); },
        30000))
        << bar().txtWaiting->text().toStdString() << " playing " << m_wiring->player().bIsPlaying.get()
        << " position " << m_wiring->player().currentPlaybackTime() << " progress "
        << m_wiring->player().progress.get() << " duration " << m_wiring->player().duration()
        << " downloading " << m_wiring->player().downloadingForPlay.get() << " speed "
        << bar().txtCurrentSpeed->text().toStdString();
    EXPECT_TRUE(m_wiring->player().bIsPlaying.get());
    EXPECT_EQ(bar().txtCurrentSpeed->text(), QStringLiteral("0KB/s"));  // nothing comes
    EXPECT_TRUE(eventually([&] { return bar().txtWaiting->text().contains(QStringLiteral("秒")); }, 3000));

    // Deleting the faults resource removes every rule, so the files are served again.
    Http::deleteResource(service().baseUrl() + QStringLiteral("__control/faults"));
    EXPECT_TRUE(eventually([&] { return bar().txtWaiting->text().isEmpty(); }, 10000))
        << bar().txtWaiting->text().toStdString();
    EXPECT_FALSE(notice().isVisible());
}
