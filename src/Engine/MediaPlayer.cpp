/*
 * Runs each media in a PlaybackSession of its own, with at most one prepared successor, and tags
 * every session with a generation so that events from one already dropped are ignored. A session's
 * events are queued to the player's thread through a guarded pointer, then routed by generation to
 * handle or handleNext. The current and next sessions share a SinkHandover, and promoteNext makes
 * the next one current once the sink has passed to it. A timer that runs only while Playing fails
 * the media when the output stops taking samples.
 */
#include "MediaPlayer.h"

#include <QPointer>

#include <cmath>
#include <thread>

#include "Source/HttpRangeSource.h"

namespace {
constexpr int kOutputWatchMs = 250;
}  // namespace

MediaPlayer::MediaPlayer(SinkFactory makeSink, QObject* parent, ByteSourceFactory makeSource)
    : QObject(parent),
      m_makeSink(std::move(makeSink)),
      m_makeSource(makeSource ? std::move(makeSource) : HttpRangeSource::factory()) {
    // With a 250 ms poll, a stall is noticed between 3000 and about 3250 ms after the output
    // stopped.
    m_outputWatch.setInterval(kOutputWatchMs);
    connect(&m_outputWatch, &QTimer::timeout, this, &MediaPlayer::checkOutput);
}

MediaPlayer::~MediaPlayer() {
    // The successor goes first, so the current session no longer holds a handover when it is
    // destroyed.
    dropNext();
    m_session.reset();
}

void MediaPlayer::playFromAddress(const QString& address, double lastSeek, double lastDuration) {
    // The volume goes in as a whole percent (0.8 gives 80), and the flag after the duration is
    // false so the media plays once prepared.
    open(address,
         {lastSeek, int(std::lround(volume() * 100)), m_downloadProgress, lastDuration, false, {}});
}

void MediaPlayer::prepareFromAddress(const QString& address, double lastSeek,
                                     double lastDuration) {
    open(address,
         {lastSeek, int(std::lround(volume() * 100)), m_downloadProgress, lastDuration, true, {}});
}

void MediaPlayer::open(const QString& address, PlaybackSession::Start start) {
    // The old sessions go before the new one is built, and the fresh generation makes any late
    // event of theirs fail the check in handle.
    dropNext();
    m_session.reset();
    m_address = address;
    m_lastError.clear();
    m_lastFailure = Failure::None;
    m_lastProof = Proof::Unchecked;
    m_session = makeSession(address, start, m_generation = ++m_sessionIds);
    setState(Stopped);
}

std::unique_ptr<PlaybackSession> MediaPlayer::makeSession(const QString& address,
                                                          PlaybackSession::Start start,
                                                          quint64 generation) {
    // If the player is gone when an event is delivered, the QPointer makes the queued call do
    // nothing. The captured generation tells handle which session sent it.
    QPointer<MediaPlayer> self(this);
    return std::make_unique<PlaybackSession>(
        address, m_makeSource, m_makeSink(), std::move(start),
        [self, generation](PlaybackSession::Event event) {
            QMetaObject::invokeMethod(
                self,
                [self, generation, event] {
                    if (self) self->handle(generation, event);
                },
                Qt::QueuedConnection);
        });
}

bool MediaPlayer::prepareNext(const QString& address, double lastDuration) {
    dropNext();
    if (!m_session) return false;
    // Each successor gets a new handover and starts at sample 0, unpaused, with no download
    // progress yet.
    m_handover = std::make_shared<SinkHandover>();
    m_nextAddress = address;
    m_nextGeneration = ++m_sessionIds;
    m_next = makeSession(address,
                         {0, int(std::lround(volume() * 100)), 0, lastDuration, false, m_handover},
                         m_nextGeneration);
    // The current session learns of the successor only after it exists, so it has someone to hand
    // its sink to when it ends.
    m_session->setSuccessor(m_handover);
    return true;
}

void MediaPlayer::dropNext() {
    if (!m_next) return;
    // The current session lets go of the handover before the successor it leads to is destroyed.
    if (m_session) m_session->setSuccessor(nullptr);
    m_next.reset();
    m_handover.reset();
    m_nextAddress.clear();
}

bool MediaPlayer::isNextReady() const {
    return m_next && m_handover && m_handover->isFollowerReady();
}

bool MediaPlayer::skipToNext() {
    if (!m_session || !isNextReady()) return false;
    m_session->handOverNow();
    m_lastProof = Proof::Unchecked;  // the media left was not heard to its end
    promoteNext();
    setState(Playing);
    return true;
}

void MediaPlayer::promoteNext() {
    // The handover is kept in a local so it outlives the old session's destruction below, while
    // m_handover is left empty.
    const std::shared_ptr<SinkHandover> handover = std::move(m_handover);
    std::unique_ptr<PlaybackSession> previous = std::move(m_session);
    m_session = std::move(m_next);
    previous.reset();  // joins: a session still playing hands its sink over as it ends
    handover->handOverNothing();  // one that had ended (or failed) already kept none for it
    // With m_next now empty, the promoted session's later events go to handle rather than
    // handleNext.
    m_generation = m_nextGeneration;
    m_address = m_nextAddress;
    m_nextAddress.clear();
    m_lastError.clear();
    m_lastFailure = Failure::None;
}

void MediaPlayer::handleNext(PlaybackSession::Event event) {
    if (event == PlaybackSession::Event::RepairWanted) {
        m_next->answerRepair(false);  // it fails, and is opened afresh in its turn
    } else if (event == PlaybackSession::Event::Failed) {
        qWarning("the next media %s could not be readied: %s", qPrintable(m_nextAddress),
                 qPrintable(m_next->error()));
        dropNext();
    }
}

void MediaPlayer::handle(quint64 generation, PlaybackSession::Event event) {
    // The successor's events never change the player's state or signals.
    if (m_next && generation == m_nextGeneration) return handleNext(event);
    if (generation != m_generation || !m_session) return;  // from a media already dropped
    switch (event) {
        case PlaybackSession::Event::Prepared:
            emit loadStateChanged();
            // A listener may have stopped the media or opened another.
            if (generation != m_generation || !m_session) break;
            setState(m_session->isPaused() ? Paused : Playing);
            break;
        case PlaybackSession::Event::RepairWanted:
            // Without a handler, or when the handler declines, the session is told no.
            m_session->answerRepair(m_repair && m_repair(m_session->damagedSpan()));
            break;
        case PlaybackSession::Event::Ended:
            // The proof is taken before a promotion replaces the session it belongs to.
            m_lastProof = m_session->proof();
            // The player continues into the next media only if this session actually handed its
            // sink to this handover. Otherwise the player stops and the successor stays prepared.
            if (m_next && m_session->handedOverTo(m_handover.get())) {
                promoteNext();
                emit continuedToNext();
                break;
            }
            setState(Stopped);
            emit playbackFinished(Ended);
            break;
        case PlaybackSession::Event::Failed:
            m_lastError = m_session->error();
            m_lastFailure = m_session->failure();
            setState(Stopped);
            emit playbackFinished(Error);
            break;
    }
}

void MediaPlayer::setState(PlaybackState state) {
    // Every Playing restarts the timer, even a repeated one, and any other state stops the stall
    // checks.
    if (state == Playing) {
        m_outputWatch.start();
    } else {
        m_outputWatch.stop();
    }
    if (state == m_state) return;
    m_state = state;
    emit playbackStateChanged();
}

void MediaPlayer::checkOutput() {
    // Example: after 3200 ms without samples while Playing, the media fails; at 2900 ms the check
    // waits for the next tick.
    if (!m_session || m_state != Playing || m_session->outputStalledMs() < kOutputStallMs) return;
    m_lastError = QStringLiteral("the audio output %1 took no samples for %2 s")
                      .arg(m_session->signalPath().sinkName)
                      .arg(kOutputStallMs / 1000);
    m_lastFailure = Failure::OutputStalled;
    // The session's thread is held inside the device's write. Asking the device
    // to let go may itself wait on a sound server that stopped answering, so
    // that and the end of the session happen on a thread of their own.
    dropNext();  // not to be handed what the stalled device leaves
    std::thread([session = std::move(m_session)]() mutable {
        session->interruptOutput();
        session.reset();
    }).detach();
    // The fresh generation makes any event the detached session still posts be ignored.
    m_generation = ++m_sessionIds;
    setState(Stopped);
    emit playbackFinished(Error);
}

void MediaPlayer::play() {
    if (!m_session || m_state == Playing) return;
    m_session->setPaused(false);  // one still being prepared plays once prepared
    if (m_state == Paused) setState(Playing);
}

void MediaPlayer::pause() {
    if (!m_session || m_state == Paused) return;
    m_session->setPaused(true);  // one still being prepared holds once prepared
    if (m_state == Playing) setState(Paused);
}

void MediaPlayer::stop() {
    dropNext();
    m_session.reset();
    m_generation = ++m_sessionIds;
    setState(Stopped);
}

double MediaPlayer::duration() const {
    return m_session ? m_session->durationSeconds() : 0.0;
}

double MediaPlayer::currentPlaybackTime() const {
    return m_session ? m_session->positionSeconds() : 0.0;
}

void MediaPlayer::seekToTime(double seconds) {
    // Negative times are raised to 0 before they reach the session.
    if (m_session) m_session->seek(std::max(0.0, seconds));
}

void MediaPlayer::setDownloadProgress(double fraction) {
    m_downloadProgress = fraction;
    if (m_session) m_session->setDownloadProgress(fraction);
}

void MediaPlayer::setVolume(float volume) {
    // A request made while the volume is held fixed is dropped, not stored for later.
    if (m_volumeFixed) return;
    const float previous = m_volume;
    m_volume = std::clamp(volume, 0.0F, 1.0F);
    // The current and the prepared session both get the rounded percent, so 0.456 gives 46.
    if (m_session) m_session->setVolumePercent(int(std::lround(m_volume * 100)));
    if (m_next) m_next->setVolumePercent(int(std::lround(m_volume * 100)));
    if (m_volume != previous) emit volumeChanged();
}

void MediaPlayer::setVolumeFixed(bool fixed) {
    if (fixed == m_volumeFixed) return;
    m_volumeFixed = fixed;
    // volume() already reflects the new flag here, so this gives 100 when fixed and the stored
    // level when not. volumeChanged fires even if the number stays the same.
    if (m_session) m_session->setVolumePercent(int(std::lround(volume() * 100)));
    if (m_next) m_next->setVolumePercent(int(std::lround(volume() * 100)));
    emit volumeChanged();
}

SignalPath MediaPlayer::signalPath() const {
    return m_session ? m_session->signalPath() : SignalPath{};
}
