/*
 * Plays one FLAC media on a thread of its own, started by the constructor. prepare() reads the
 * metadata, opens the decoder and gets a sink, either its own or one handed over by the media
 * before. The run loop then reads each frame, checks its continuity, decodes it, converts it and
 * writes it in short slices. Requests such as seek and handOverNow come from other threads through
 * atomics and m_wake, which breaks blocking reads. Damage is reported through RepairWanted and the
 * loop waits for an answer before rereading. At the end the sink goes to the successor's
 * SinkHandover, or is drained and closed.
 */
#include "PlaybackSession.h"

#include <QByteArray>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "Decode/FlacDecoder.h"
#include "Decode/SignalDigest.h"
#include "Flac/FlacReader.h"
#include "PcmConverter.h"

// The reader holds a reference to *source, so source must stay declared before it for the member
// order of construction.
struct PlaybackSession::Media {
    explicit Media(std::unique_ptr<ByteSource> from) : source(std::move(from)) {}

    std::unique_ptr<ByteSource> source;
    FlacReader reader{*source};
    FlacDecoder decoder;
    DecodedBlock block;
    PcmConverter converter;
    QByteArray buffer;
    AudioFormat sourceFormat;  // what the sink was opened for
    AudioFormat outputFormat;  // what it takes
    int sourceBits = 0;
    int bytesPerFrame = 0;  // at the sink
    std::int64_t framesDecoded = 0;
    std::int64_t framesPassed = 0;  // skipped on the way to a seek target
    FrameContinuity continuity;
    // Created only when playback starts at the first sample, and dropped by any seek.
    std::unique_ptr<SignalDigest> digest;  // while played whole from the first sample
};

namespace {
// Slices of a hundredth of a second keep pause, seek and stop checks close together: 44100 Hz
// gives writes of 441 frames.
constexpr int kSlicesPerSecond = 100;
constexpr auto kPausedPoll = std::chrono::milliseconds(10);
constexpr auto kRepairAnswerPoll = std::chrono::milliseconds(2);

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

PlaybackSession::PlaybackSession(QString address, ByteSourceFactory makeSource,
                                 std::unique_ptr<AudioSink> sink, Start start, Notify notify)
    : m_address(std::move(address)),
      m_makeSource(std::move(makeSource)),
      m_sink(std::move(sink)),
      m_notify(std::move(notify)) {
    // A negative m_seekRequest means no request, so only a positive start is queued as a seek.
    if (start.seconds > 0) m_seekRequest = start.seconds;
    m_positionBase = std::max(0.0, start.seconds);  // where it is heading, until the seek lands
    m_paused = start.paused;
    m_volumePercent = start.volumePercent;
    m_downloadProgress = start.downloadProgress;
    m_knownDuration = start.knownDuration;
    m_follows = std::move(start.follows);
    // The thread starts last, once every member it reads has been set.
    m_thread = std::thread([this] { run(); });
}

PlaybackSession::~PlaybackSession() {
    // Stop first, then wake a blocked read and end a wait for a predecessor's sink, so that the
    // join cannot hang.
    m_stop = true;
    m_wake.wake();
    if (m_follows) m_follows->cancel();
    if (m_thread.joinable()) m_thread.join();
}

void PlaybackSession::setSuccessor(std::shared_ptr<SinkHandover> successor) {
    // endWithoutHandover sets m_endedWhole under this same mutex, so whichever of the two runs
    // second tells the successor and it never waits forever.
    std::lock_guard lock(m_mutex);
    m_successor = std::move(successor);
    // Past its end already, with nothing to hand over: the successor opens its own sink.
    if (m_endedWhole && m_successor) m_successor->handOverNothing();
}

void PlaybackSession::handOverNow() {
    // Once the run loop ends with this set, run() discards what the sink still holds and forces
    // the hand-over.
    m_handOverNow = true;
    m_wake.wake();
}

void PlaybackSession::seek(double seconds) {
    // Exchanged by the run loop, so only the newest request is performed.
    m_seekRequest = seconds;
    m_wake.wake();
}

double PlaybackSession::positionSeconds() const {
    const int rate = m_sampleRate;
    // e.g. base 30.0 s with 22050 frames heard at 44100 Hz gives 30.5 s; before a sink is set up
    // the rate is 0 and the result is 0.
    return rate > 0 ? m_positionBase + double(m_heardFrames) / rate : 0.0;
}

SignalPath PlaybackSession::signalPath() const {
    std::lock_guard lock(m_mutex);
    return m_signalPath;
}

QString PlaybackSession::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

ByteSpan PlaybackSession::damagedSpan() const {
    std::lock_guard lock(m_mutex);
    return m_damaged;
}

PlaybackSession::Failure PlaybackSession::failure() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

std::int64_t PlaybackSession::outputStalledMs() const {
    const std::int64_t since = m_writeStartedMs;
    // Zero means no write or drain is blocking; otherwise this reports how long the device has
    // held the current one.
    return since == 0 ? 0 : std::max<std::int64_t>(0, steadyMs() - since);
}

void PlaybackSession::interruptOutput() {
    // m_stop is set first so the loop leaves once the blocked write returns; m_sinkMutex keeps
    // takeSink and passSinkOn from moving m_sink during the call.
    m_stop = true;
    std::lock_guard lock(m_sinkMutex);
    if (m_sink) m_sink->interrupt();
}

void PlaybackSession::fail(Failure kind, const QString& message) {
    {
        std::lock_guard lock(m_mutex);
        m_error = message;
        m_failure = kind;
    }
    // Failures while stopping are kept for the getters but not announced.
    if (!m_stop) m_notify(Event::Failed);
}

bool PlaybackSession::prepare() {
    m_media = std::make_unique<Media>(m_makeSource(m_address, m_wake));
    FlacReader::Result read;
    // Interrupted means a wake broke the read; it is retried unless stopping.
    while ((read = m_media->reader.readMetadata()) == FlacReader::Result::Interrupted) {
        if (m_stop) return false;
        m_wake.clear();  // a seek before the start is taken once playing
    }
    if (read != FlacReader::Result::Ok) {
        fail(Failure::Source,
             QStringLiteral("cannot open %1: %2").arg(m_address, m_media->reader.error()));
        return false;
    }
    const FlacStreamInfo& info = m_media->reader.streamInfo();
    QString problem;
    if (!m_media->decoder.open(m_media->reader.streamInfoBlock(), &problem)) {
        fail(Failure::Decode, QStringLiteral("cannot play %1: %2").arg(m_address, problem));
        return false;
    }
    // A follower may block here until its predecessor hands over, hands over nothing, or is
    // cancelled.
    const bool sinkReady =
        m_follows ? takeSink(info.sampleRate, info.channels, info.bitsPerSample, &problem)
                  : openSink(info.sampleRate, info.channels, info.bitsPerSample, &problem);
    // A stop during the wait or the open is no failure, whatever sinkReady says.
    if (m_stop) return false;
    if (!sinkReady) {
        fail(Failure::Output, QStringLiteral("cannot play %1: %2").arg(m_address, problem));
        return false;
    }
    // A follower's connection may have been cut while it waited its turn (a server
    // gives up on a reader that takes nothing): its frames come over a fresh one.
    if (m_follows) m_media->reader.rereadFrom(m_media->reader.firstFrameOffset());
    m_media->continuity.startAt(m_media->reader.firstFrameOffset());
    // Only playback from the first sample can check the whole signal, so the digest is not made
    // when a start seek is queued.
    if (m_seekRequest < 0)
        m_media->digest = std::make_unique<SignalDigest>(
            SignalDigest::fromStreamInfoBlock(m_media->reader.streamInfoBlock()));
    // e.g. 2646000 samples at 44100 Hz give 60 s.
    if (info.totalSamples > 0) {
        m_duration = double(info.totalSamples) / info.sampleRate;
    } else if (m_knownDuration > 0) {  // STREAMINFO leaves the length unset: seek by estimate
        m_duration = m_knownDuration;
        // e.g. 60.0 s known at 48000 Hz lets the reader assume 2880000 samples for its seeks.
        m_media->reader.assumeTotalSamples(std::llround(m_knownDuration * info.sampleRate));
    }
    return true;
}

bool PlaybackSession::openSink(int sampleRate, int channels, int bitsPerSample, QString* problem) {
    const AudioFormat source = PcmConverter::sourceFormat(sampleRate, channels, bitsPerSample);
    m_sinkOpen = true;  // also a failed open is closed: it may hold part of the device
    // An empty result means the sink refused and has filled problem; useSink then also insists on
    // the same rate and channel count.
    const auto output = m_sink->open(source, problem);
    return output && useSink(source, *output, bitsPerSample, problem);
}

bool PlaybackSession::takeSink(int sampleRate, int channels, int bitsPerSample, QString* problem) {
    m_follows->followerReady();
    std::optional<SinkHandover::OpenSink> handed;
    if (!m_follows->waitForSink(&handed)) return false;  // dropped before its turn
    // Nothing handed over: the predecessor closed its sink, so this session opens the one it was
    // made with.
    if (!handed) return openSink(sampleRate, channels, bitsPerSample, problem);
    {
        std::lock_guard lock(m_sinkMutex);
        m_sink = std::move(handed->sink);  // ours, never opened, goes unused
    }
    m_sinkOpen = true;
    const AudioFormat source = PcmConverter::sourceFormat(sampleRate, channels, bitsPerSample);
    // The same requested format keeps the device stream as it is, with no gap and no reopen.
    if (handed->wanted == source) return useSink(source, handed->output, bitsPerSample, problem);
    // Another format: the one before is heard to its end, then the device changes.
    m_writeStartedMs = steadyMs();
    // The timestamp around the blocking drain lets outputStalledMs show a device that stopped
    // taking samples.
    m_sink->drain();
    m_writeStartedMs = 0;
    m_sink->close();
    m_sinkOpen = false;
    return openSink(sampleRate, channels, bitsPerSample, problem);
}

bool PlaybackSession::useSink(const AudioFormat& source, const AudioFormat& output,
                              int bitsPerSample, QString* problem) {
    // The converter refuses an output of another rate or channel count, or with too narrow a
    // container.
    if (!m_media->converter.configure(bitsPerSample, source, output, problem)) return false;
    {
        std::lock_guard lock(m_mutex);
        // Values pass untouched (left-justified at most): only the volume changes them.
        m_signalPath = {source, output, m_sink->name(), false, QString()};
    }
    m_media->sourceFormat = source;
    m_media->outputFormat = output;
    m_media->sourceBits = bitsPerSample;
    m_media->bytesPerFrame = output.bytesPerFrame();
    // Equal to the source rate after configure; from here on positionSeconds and the slice size
    // have a rate to use.
    m_sampleRate = output.sampleRate;
    return true;
}

void PlaybackSession::performSeek(double seconds) {
    const FlacStreamInfo& info = m_media->reader.streamInfo();
    // Seconds become a sample index, limited to the stream's length when that is known.
    auto target = std::int64_t(std::llround(seconds * info.sampleRate));
    if (info.totalSamples > 0) target = std::min(target, info.totalSamples);
    const std::int64_t size = m_media->source->size();
    // The seek stays within what has been fetched: progress 0.5 of a 10000000-byte source allows
    // 5000000 bytes. An unknown size leaves it unlimited.
    const std::int64_t byteLimit =
        size > 0 ? std::int64_t(std::min(1.0, m_downloadProgress.load()) * double(size))
                 : std::numeric_limits<std::int64_t>::max();
    while (m_media->reader.seek(target, byteLimit) == FlacReader::Result::Interrupted) {
        // A newer command abandons this seek with nothing changed, and the run loop takes that
        // command next.
        if (newerCommand()) return;
        m_wake.clear();
    }
    // The first frame written after this drops its samples before the target (see write).
    m_discardUntil = target;
    m_media->continuity.restart();
    m_media->digest.reset();  // the signal is no longer heard whole
    m_positionBase = double(target) / info.sampleRate;
    // Counting restarts from the new base, so the position reads target/rate plus what has been
    // heard since.
    m_framesWritten = 0;
    m_heardFrames = 0;
}

void PlaybackSession::holdWhilePaused() {
    // The sink is told only on a change. A newer command, such as a seek or a stop, ends the wait
    // while the sink stays paused, and m_sinkPaused remembers that for the next call.
    if (m_paused != m_sinkPaused) {
        m_sinkPaused = m_paused;
        m_sink->pause(m_sinkPaused);
    }
    while (m_sinkPaused && m_paused && !newerCommand()) std::this_thread::sleep_for(kPausedPoll);
    if (m_sinkPaused && !m_paused) {
        m_sinkPaused = false;
        m_sink->pause(false);
    }
}

bool PlaybackSession::writeInSlices(const std::uint8_t* data, std::int64_t frames) {
    // e.g. 96000 Hz gives 960-frame slices; any rate below 100 Hz still writes one frame at a
    // time.
    const std::int64_t slice = std::max(1, m_sampleRate / kSlicesPerSecond);
    bool written = true;
    for (std::int64_t done = 0; done < frames;) {
        holdWhilePaused();
        if (newerCommand()) break;  // the rest of this frame is not wanted any more
        const std::int64_t now = std::min(slice, frames - done);
        // Stamped only around the blocking write, which is what outputStalledMs measures.
        m_writeStartedMs = steadyMs();
        written = m_sink->write(data + done * m_media->bytesPerFrame, now);
        m_writeStartedMs = 0;
        if (!written) break;
        done += now;
        m_framesWritten += now;
    }
    // Once a frame: asking a sound server for its latency is a round trip.
    m_heardFrames = std::max<std::int64_t>(0, m_framesWritten - m_sink->latencyFrames());
    return written;
}

std::optional<QString> PlaybackSession::decode(const FlacFrame& flacFrame) {
    DecodedBlock& block = m_media->block;
    QString problem;
    if (!m_media->decoder.decode(flacFrame.data, flacFrame.size, block, &problem)) return problem;
    // A frame whose format differs from the stream information cannot go into the sink opened for
    // it, so it is treated as a decode problem.
    if (block.sampleRate != m_media->sourceFormat.sampleRate ||
        block.channels != m_media->sourceFormat.channels ||
        block.bitsPerSample != m_media->sourceBits)
        return QStringLiteral("a frame of another format");
    return std::nullopt;
}

bool PlaybackSession::write(const FlacFrame& flacFrame) {
    const DecodedBlock& block = m_media->block;
    ++m_media->framesDecoded;
    if (m_media->digest) m_media->digest->add(block);
    std::int64_t skip = 0;
    if (m_discardUntil >= 0) {
        // e.g. a target of 100000 inside a frame starting at 98304 skips 1696 frames. The clamp
        // keeps the skip within the block, and resetting m_discardUntil trims only the first frame
        // after a seek.
        skip = std::clamp<std::int64_t>(m_discardUntil - flacFrame.firstSample, 0, block.frames);
        m_discardUntil = -1;
    }
    // The volume is read once per frame, so a change is heard from the next frame on.
    m_media->converter.setVolumePercent(m_volumePercent);
    m_media->buffer.clear();
    const std::int64_t frames = m_media->converter.convert(block, skip, m_media->buffer);
    return writeInSlices(reinterpret_cast<const std::uint8_t*>(m_media->buffer.constData()),
                         frames);
}

ByteSpan PlaybackSession::undecodedSpan(const FlacFrame& frame) const {
    // The last frame's end is only found by its CRC, which damage after it can fake:
    // all that follows it is fetched again.
    const std::int64_t total = m_media->reader.streamInfo().totalSamples;
    const std::int64_t size = m_media->source->size();
    // The frame is the last when it reaches totalSamples; its span then runs to the end of the
    // source when the size is known.
    const bool last = total > 0 && frame.firstSample + frame.blockSize >= total;
    const std::int64_t end = last && size > 0 ? size : frame.offset + std::int64_t(frame.size);
    // The span is never empty, so a reread always has at least one byte to fetch.
    return {frame.offset, std::max<std::int64_t>(1, end - frame.offset)};
}

void PlaybackSession::run() {
    if (!prepare()) {
        // Nothing is drained after a failed prepare, but a sink that was opened, even by a failed
        // open, is still closed.
        closeSink(false);
        return;
    }
    m_notify(Event::Prepared);
    bool readFailed = false;
    bool sinkFailed = false;
    while (!leaving()) {
        m_wake.clear();  // before taking the request: a wake after this belongs to a newer one
        // exchange takes the request and clears it in one step, so a seek arriving meanwhile is
        // not lost.
        if (const double seconds = m_seekRequest.exchange(-1); seconds >= 0) performSeek(seconds);
        holdWhilePaused();
        // Back to the loop test, so a stop or a new seek is handled before any reading.
        if (newerCommand()) continue;
        FlacFrame frame;
        const FlacReader::Result read = m_media->reader.nextFrame(frame);
        if (read == FlacReader::Result::Interrupted) continue;
        if (read == FlacReader::Result::End) {
            const auto cut = m_media->continuity.checkEnd(m_media->reader.streamInfo().totalSamples,
                                                          m_media->source->size());
            // No missing tail means a normal end; otherwise the tail is healed like any other
            // damage.
            if (!cut) break;
            const auto why = heal(*cut, QStringLiteral("the stream ends before its last sample"));
            if (!why) continue;
            return failAfterDamage(*why);
        }
        if (read == FlacReader::Result::Failed) {
            // A read failure while leaving comes from the stop, not from the source.
            readFailed = !leaving();
            break;
        }
        if (read == FlacReader::Result::Lost) {
            const auto [from, to] = m_media->reader.lostSpan();
            const auto why = heal({from, to - from}, QStringLiteral("no frame where one was due"));
            if (!why) continue;
            return failAfterDamage(*why);
        }
        // Before a seek target: sound, just not wanted, and passed without a look inside.
        const bool passing = m_discardUntil >= frame.firstSample + frame.blockSize;
        const bool intact = passing || frame.intact();
        // Passing frames are trusted without a checksum, but they still have to follow on from the
        // frame before.
        if (const auto damage = m_media->continuity.check(frame, intact)) {
            const auto why =
                heal(*damage, intact ? QStringLiteral("frames are missing")
                                     : QStringLiteral("a frame whose checksum does not match"));
            if (!why) continue;
            return failAfterDamage(*why);
        }
        if (passing) {
            ++m_media->framesPassed;
            continue;
        }
        if (const auto problem = decode(frame)) {  // intact, so delimited wrongly: damage
            // The frame was counted as continuous; taking it back lets its reread copy be checked
            // again.
            m_media->continuity.takeBack(frame);
            const auto why = heal(undecodedSpan(frame),
                                  QStringLiteral("a frame that cannot be decoded: %1").arg(*problem));
            if (!why) continue;
            return failAfterDamage(*why);
        }
        if (!write(frame)) {
            sinkFailed = true;
            break;
        }
    }
    if (m_handOverNow) {  // a skip to the successor: the rest of this media is not wanted
        m_sink->discard();
        passSinkOn();
        return;
    }
    const bool failed = readFailed || sinkFailed;
    // Only a natural end is checked for missing frames or a wrong MD5.
    const auto problem = failed || m_stop ? std::nullopt : endProblem();
    const bool whole = !failed && !m_stop && !problem;
    // When passSinkOn refuses, the sink is still ours and is drained and closed below.
    if (whole && passSinkOn()) {
        m_notify(Event::Ended);
        return;
    }
    // What reached the sink is heard, also when the stream stops early with a reason.
    closeSink(!m_stop && !sinkFailed);
    // The media ended whole but kept its sink, so the successor is told to open its own.
    if (whole) endWithoutHandover();
    if (m_stop) return;
    if (problem) {
        // No frame decoded or passed means the file never played at all, which is a decode failure
        // rather than damage.
        fail(m_media->framesDecoded + m_media->framesPassed == 0 ? Failure::Decode
                                                                  : Failure::Damaged,
             *problem);
    } else if (failed) {
        const QString why = m_media->reader.error();
        fail(readFailed ? Failure::Source : Failure::Output,
             QStringLiteral("playback of %1 failed%2")
                 .arg(m_address, why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    } else {
        m_notify(Event::Ended);
    }
}

bool PlaybackSession::passSinkOn() {
    std::shared_ptr<SinkHandover> successor;
    {
        std::lock_guard lock(m_mutex);
        successor = m_successor;
    }
    // With no successor or no sink there is nothing to pass on, and the caller closes whatever it
    // holds.
    if (!successor || !m_sink) return false;
    // The follower gets a running stream even when this media ended while paused.
    if (m_sinkPaused) m_sink->pause(false);
    std::lock_guard lock(m_sinkMutex);
    // Under m_sinkMutex, so interruptOutput finds either our sink or none while it moves.
    SinkHandover::OpenSink open{std::move(m_sink), m_media->sourceFormat, m_media->outputFormat};
    // On a skip, m_handOverNow forces the hand-over even before the follower has said it is ready.
    if (successor->handOver(open, m_handOverNow)) {
        m_handedOverTo = successor.get();
        return true;
    }
    // Refused: the sink comes back to us, still open.
    m_sink = std::move(open.sink);
    return false;
}

void PlaybackSession::endWithoutHandover() {
    std::lock_guard lock(m_mutex);
    m_endedWhole = true;
    // m_endedWhole makes setSuccessor do the same when the successor is set only later.
    if (m_successor) m_successor->handOverNothing();  // it opens a sink of its own
}

void PlaybackSession::closeSink(bool drainFirst) {
    if (m_sink && m_sinkOpen) {
        if (drainFirst) {
            m_writeStartedMs = steadyMs();  // a device that stops taking samples shows here too
            m_sink->drain();
            m_writeStartedMs = 0;
            // After a full drain everything written has been heard.
            m_heardFrames = m_framesWritten;
        }
        m_sink->close();
    }
}

void PlaybackSession::failAfterDamage(const QString& why) {
    // What reached the sink was intact and is heard to its end, so the position
    // tells exactly where the intact signal stops.
    closeSink(!m_stop);
    fail(Failure::Damaged, why);
}

std::optional<QString> PlaybackSession::heal(ByteSpan span, const QString& what) {
    // Fetches are counted per damaged offset: damage at a new offset starts the count again, and
    // the same spot is fetched at most kFetchesPerDamage times.
    if (span.offset != m_repairSpot) {
        m_repairSpot = span.offset;
        m_fetchesHere = 0;
    }
    if (m_fetchesHere == kFetchesPerDamage)
        return QStringLiteral("the bytes of %1 from %2 on stay damaged after %3 fetches (%4)")
            .arg(m_address)
            .arg(span.offset)
            .arg(kFetchesPerDamage)
            .arg(what);
    ++m_fetchesHere;
    {
        std::lock_guard lock(m_mutex);
        m_damaged = span;
    }
    // -1 means no answer yet; 0 gives up, and any positive answer rereads from the damaged offset.
    m_repairAnswer = -1;
    m_notify(Event::RepairWanted);
    while (m_repairAnswer < 0 && !leaving()) std::this_thread::sleep_for(kRepairAnswerPoll);
    if (leaving()) return std::nullopt;  // the loop ends by itself
    if (m_repairAnswer == 0)
        return QStringLiteral("%1 is damaged at byte %2: %3").arg(m_address).arg(span.offset).arg(what);
    // The reader fetches again from the damaged byte, and the run loop goes on from there.
    m_media->reader.rereadFrom(span.offset);
    return std::nullopt;
}

std::optional<QString> PlaybackSession::endProblem() {
    if (m_media->framesDecoded + m_media->framesPassed == 0)  // never silence with success
        return QStringLiteral("nothing of %1 could be played: no frame agrees with its stream "
                              "information")
            .arg(m_address);
    if (!m_media->digest) return std::nullopt;  // not heard whole: nothing more to prove
    // Without an expected digest there is nothing to compare, and the signal still counts as
    // proven.
    if (m_media->digest->hasExpected() && !m_media->digest->matches())
        return QStringLiteral("the decoded signal of %1 does not match its MD5").arg(m_address);
    m_proof = Proof::Proven;
    return std::nullopt;
}
