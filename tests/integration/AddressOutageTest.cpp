// An outage of the download-address service that begins at a track change:
// the player waits it out under its transfer policy and plays the next track
// whole, skipping nothing; past the policy's grace, or on a refusal, the
// track fails with its reason.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <optional>

#include "PlayerFixture.h"

namespace {

constexpr int kOutageMs = 20'000;

struct Failure {
    QString reason;
    TrackFailure::Kind kind;
    qint64 atMs;
};

class AddressOutage : public PlayerFixture {
protected:
    // Plays album 1002 (two tracks) from its first; the address service fails with
    // `status` for kOutageMs from the second track's first request on.
    void playIntoAnOutage(int status) {
        makePlayer(true);
        m_player->setVolume(1.0F);  // the untouched-samples path
        QObject::connect(m_player, &RVPlayer::trackFailed,
                         [this](const QString&, const QString& reason, TrackFailure::Kind kind) {
                             m_failures.push_back({reason, kind, m_clock.elapsed()});
                         });
        m_waitingWatch = m_player->streamWatch().waiting.observe([this](const auto& waiting) {
            if (waiting == StreamWatch::Waiting::Reconnecting && m_player->downloadingForPlay.get())
                m_shownWaiting = true;
        });
        addFault({{"path", "antivesk.s"},
                  {"status", status},
                  {"after", 1},  // the first track's address comes
                  {"for-ms", kOutageMs}});
        m_clock.start();
        m_queue->setListArrayWithArray(album(1002));
        m_player->playItemIndex(0, true);
        m_indexWatch = m_queue->currentIndex.observe([this](const qint64& index) {
            if (m_indices.isEmpty() || m_indices.back() != index) m_indices << index;
            if (index == 1 && m_changeMs < 0) m_changeMs = m_clock.elapsed();
        });
    }

    static QByteArray pcmOf(const QString& file) {
        QByteArray pcm;
        EXPECT_TRUE(probeFlac(albumFile(file), &pcm));
        return pcm;
    }

    QElapsedTimer m_clock;   // from the fault's posting
    qint64 m_changeMs = -1;  // when the queue moved to the second track
    QList<qint64> m_indices;
    QList<Failure> m_failures;
    bool m_shownWaiting = false;
    Observable<qint64>::Subscription m_indexWatch;
    Observable<StreamWatch::Waiting>::Subscription m_waitingWatch;
};

}  // namespace

TEST_F(AddressOutage, TheShippedPolicyRidesOutTwentySecondsAndPlaysTheNextTrackWhole) {
    m_policy = TransferPolicy{};
    playIntoAnOutage(503);
    const QByteArray first = pcmOf(QStringLiteral("1002/01.flac"));
    const QByteArray second = pcmOf(QStringLiteral("1002/02.flac"));

    ASSERT_TRUE(waitUntil([&] { return captured().size() > first.size(); }, kOutageMs + 15'000))
        << m_failures.size() << " failures";
    const qint64 secondHeardMs = m_clock.elapsed();
    ASSERT_GE(m_changeMs, 0);
    EXPECT_GE(secondHeardMs, kOutageMs);  // the outage began after the fault was posted
    // ... and at the latest at the track change; the address comes back within a back-off.
    EXPECT_LE(secondHeardMs - m_changeMs, kOutageMs + 2'500);
    EXPECT_TRUE(m_shownWaiting) << "the wait was not shown as reconnecting";

    ASSERT_TRUE(waitUntil([&] { return !m_player->bIsPlaying.get(); }, 15'000));
    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.front().reason.toStdString();
    EXPECT_EQ(m_indices, (QList<qint64>{0, 1}));  // one step, no skip
    EXPECT_TRUE(captured() == first + second)
        << "heard " << captured().size() << " bytes of " << first.size() + second.size();
}

struct FailingCase {
    const char* what;
    int status;
    TransferPolicy policy;
    qint64 earliestMs;  // after the track change
    qint64 latestMs;
    const char* says;
};

class AddressOutageFails : public AddressOutage,
                           public ::testing::WithParamInterface<FailingCase> {};

TEST_P(AddressOutageFails, AndTheTrackFailsWithItsReason) {
    const FailingCase& c = GetParam();
    m_policy = c.policy;
    playIntoAnOutage(c.status);
    ASSERT_TRUE(waitUntil([&] { return !m_failures.isEmpty(); }, 15'000));
    const Failure& failure = m_failures.front();
    EXPECT_EQ(failure.kind, TrackFailure::Kind::Address);
    EXPECT_TRUE(failure.reason.contains(QLatin1String(c.says))) << failure.reason.toStdString();
    ASSERT_GE(m_changeMs, 0);
    EXPECT_GE(failure.atMs - m_changeMs, c.earliestMs);
    EXPECT_LE(failure.atMs - m_changeMs, c.latestMs);
}

INSTANTIATE_TEST_SUITE_P(
    PastTheGraceOrOnARefusal, AddressOutageFails,
    ::testing::Values(FailingCase{"LongerThanAGraceOf3s",
                                  503,
                                  {10'000, 3'000, 250, 1'000},
                                  2'900,
                                  4'500,
                                  "none came in 3 s (last: unacceptable answer: status 503"},
                      FailingCase{"ARefusalUnderTheShippedGrace", 404, TransferPolicy{}, 0, 1'000,
                                  "status 404"}),
    [](const ::testing::TestParamInfo<FailingCase>& info) { return info.param.what; });
