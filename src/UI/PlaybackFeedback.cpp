/*
 * Reports player trouble and state to the listener. Failed tracks and give-ups are logged through
 * Qt and shown on the PlaybackNotice. The stream watch's waiting state and waited seconds become
 * the control bar's waiting text, with a mark that a 150 ms timer turns only while playback waits.
 * Changes of the queue's current index and of the player's play mode and playing flag re-enable
 * the play, next and previous buttons. Every subscription is held in a member, so updates last as
 * long as this object.
 */
#include "PlaybackFeedback.h"

#include <QLabel>
#include <QRegularExpression>

#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "UI/ControlBar.h"
#include "UI/PlaybackNotice.h"

namespace {

// Interval of m_turn, so the waiting mark takes a new frame every 150 ms and a full turn takes 600
// ms.
constexpr int kTurnMs = 150;
// Four frames, indexed by m_turnStep, which only ever takes the values 0 to 3.
const QString kTurnFrames[] = {QStringLiteral("◐"), QStringLiteral("◓"), QStringLiteral("◑"),
                               QStringLiteral("◒")};

}  // namespace

PlaybackFeedback::PlaybackFeedback(RVPlayer& player, RVPlayList& queue, ControlBar& bar,
                                   PlaybackNotice& notice, QObject* parent)
    : QObject(parent), m_player(player), m_queue(queue), m_bar(bar), m_notice(notice) {
    // Each failure is written to the log in full, while the notice gets the shortened text from
    // failureText; stopped is false, so the notice shows its "!" mark.
    connect(&m_player, &RVPlayer::trackFailed, this,
            [this](const QString& title, const QString& reason, TrackFailure::Kind kind) {
                // Through Qt's log: standard error, or the journal of a desktop session.
                qWarning("vesk: \"%s\" could not be played: %s (%s)", qPrintable(title),
                         qPrintable(TrackFailure::words(kind)), qPrintable(reason));
                m_notice.showMessage(failureText(title, TrackFailure::words(kind), reason),
                                     false);
            });
    // A give-up is shown with the stopped mark; when the notice is still up, the reason goes on a
    // new line under the text it already shows instead of replacing it.
    connect(&m_player, &RVPlayer::playbackGaveUp, this, [this](const QString& why) {
        qWarning("vesk: %s", qPrintable(why));
        // Said under the failure that led to it, when that is still shown.
        m_notice.showMessage(m_notice.isVisible() ? m_notice.text() + u'\n' + why : why, true);
    });
    m_turn.setInterval(kTurnMs);
    // Each tick advances the frame, wrapping from 3 back to 0, and redraws the text with the new
    // frame.
    connect(&m_turn, &QTimer::timeout, this, [this] {
        m_turnStep = (m_turnStep + 1) % 4;
        showWaiting();
    });
    StreamWatch& watch = m_player.streamWatch();
    // The timer runs only while something is awaited: it stops on No and starts on the first other
    // state. It is not restarted when it is already running, so a switch from buffering to
    // reconnecting keeps the same rhythm.
    m_waitingWatch = watch.waiting.observe([this](const StreamWatch::Waiting& waiting) {
        if (waiting == StreamWatch::Waiting::No) {
            m_turn.stop();
        } else if (!m_turn.isActive()) {
            m_turn.start();
        }
        showWaiting();
    });
    // Each change in the waited seconds redraws the text straight away, between timer ticks.
    m_waitedWatch = watch.waitedSeconds.observe([this](const qint64&) { showWaiting(); });
    m_indexWatches.push_back(m_queue.currentIndex.observe([this](const qint64&) { updateControls(); }));
    m_modeWatch = m_player.playMode.observe([this](const quint64&) { updateControls(); });
    // Besides the button states, a return to playing tells the notice, which then hides once it
    // has been shown for at least its minimum time.
    m_playingWatch = m_player.bIsPlaying.observe([this](const bool& playing) {
        updateControls();
        if (playing) m_notice.playbackResumed();
    });
}

QString PlaybackFeedback::failureText(const QString& title, const QString& wordsOfKind,
                                      const QString& detail) {
    // The detail is for the curious: the local addresses in it say nothing to a listener.
    static const QRegularExpression address(QStringLiteral("^.*https?://\\S+?:\\s+"));
    QString shown = detail;
    shown.remove(address);
    // An empty title is replaced by a generic phrase; otherwise the title is set in title
    // brackets.
    const QString name = title.isEmpty() ? tr("这首歌") : tr("《%1》").arg(title);
    // When nothing of the detail is left, the parenthesised part is dropped and only the name and
    // the kind are shown.
    return shown.isEmpty() ? tr("%1无法播放：%2").arg(name, wordsOfKind)
                           : tr("%1无法播放：%2（%3）").arg(name, wordsOfKind, shown);
}

// Play needs a current track. Next and previous ask the queue with false, which is the same query
// the main menu's hasNext and hasPrevious use.
void PlaybackFeedback::updateControls() {
    m_bar.btnPlay->setEnabled(m_queue.currentMediaItem() != nullptr);
    m_bar.btnNext->setEnabled(m_queue.hasNextItem(false));
    m_bar.btnPrevious->setEnabled(m_queue.hasPrevItem(false));
}

void PlaybackFeedback::showWaiting() {
    const StreamWatch& watch = m_player.streamWatch();
    const qint64 seconds = watch.waitedSeconds.get();
    QString text;
    // No leaves the text empty, which clears the label. Buffering shows seconds only once at least
    // one has passed, while reconnecting always shows them, even 0.
    switch (watch.waiting.get()) {
        case StreamWatch::Waiting::No:
            break;
        case StreamWatch::Waiting::Buffering:
            text = seconds > 0 ? tr("%1 正在缓冲（%2 秒）").arg(kTurnFrames[m_turnStep]).arg(seconds)
                               : tr("%1 正在缓冲").arg(kTurnFrames[m_turnStep]);
            break;
        case StreamWatch::Waiting::Reconnecting:
            text = tr("%1 网络断开，正在重新连接…（%2 秒）")
                       .arg(kTurnFrames[m_turnStep])
                       .arg(seconds);
            break;
    }
    m_bar.txtWaiting->setText(text);
}
