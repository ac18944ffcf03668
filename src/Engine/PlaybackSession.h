#pragma once
// One played media on its own thread: reads the FLAC stream at the address
// frame by frame, decodes with libFLAC, packs the samples for the sink, and
// writes to the sink, which paces it. Writes go out in 10 ms slices and every
// wait for bytes can be woken, so pause, seek and stop take effect within a slice.
// Events go out through `notify`, on the session's thread.
//
// Nothing damaged is played and no damage passes as success: a frame whose
// CRC fails, frames missing between two, or a stream that ends before its
// last sample stop the session at the damaged bytes and ask (RepairWanted)
// for them to be fetched again; once the answer (answerRepair) says they
// will be, they are read again, and a place still damaged after three
// fetches fails the media. A media played whole from its first sample is
// proven when its decoded signal matches STREAMINFO's MD5 (or, with no MD5
// there, when every frame followed on intact); a mismatch fails it.
//
// Gapless: a session started to follow another (Start::follows) reads its
// metadata and then waits for the other's sink (SinkHandover). A session with
// a successor that ends whole hands its open sink over without draining it,
// so the successor's first sample follows its last; handOverNow() does the same
// at once, dropping what the sink holds unheard (a skip to the prepared track).

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "AudioFormat.h"
#include "Engine/Source/ByteSource.h"
#include "Engine/Source/WakeSignal.h"
#include "Flac/FrameContinuity.h"
#include "Output/AudioSink.h"
#include "Output/SinkHandover.h"

struct SignalPath {
    AudioFormat source;
    AudioFormat output;
    QString sinkName;
    bool converted = false;
    QString reason;  // why it was converted; empty when bit-perfect
};

class PlaybackSession {
public:
    enum class Event { Prepared, Ended, Failed, RepairWanted };
    // What a failed media failed on: its bytes, their decoding, or the device.
    // Damaged: bytes that stayed damaged, or that nobody could fetch again.
    // OutputStalled: the device took no samples for a while (the player tells).
    enum class Failure { None, Source, Decode, Damaged, Output, OutputStalled };
    // What an ended media proved about itself (see above).
    enum class Proof { Unchecked, Proven };
    static constexpr int kFetchesPerDamage = 3;
    using Notify = std::function<void(Event)>;

    struct Start {
        double seconds = 0;  // where to begin
        int volumePercent = 100;
        double downloadProgress = 1;
        double knownDuration = 0;  // seconds, from elsewhere, for a stream that does not say
        bool paused = false;       // held at `seconds` before the first sound
        // Plays on in the sink of the media that hands over through this.
        std::shared_ptr<SinkHandover> follows;
    };
    // `makeSource` gives the bytes of `address`; the session owns what it makes.
    PlaybackSession(QString address, ByteSourceFactory makeSource, std::unique_ptr<AudioSink> sink,
                    Start start, Notify notify);
    ~PlaybackSession();  // stops and joins
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    void setPaused(bool paused) { m_paused = paused; }
    bool isPaused() const { return m_paused; }
    void seek(double seconds);
    void setVolumePercent(int percent) { m_volumePercent = percent; }
    void setDownloadProgress(double fraction) { m_downloadProgress = fraction; }
    // The bytes a RepairWanted asks for again.
    ByteSpan damagedSpan() const;
    // The answer to RepairWanted: true once the bytes will be served anew (reads
    // of them wait until they are), false when they cannot be fetched again.
    void answerRepair(bool willRefetch) { m_repairAnswer = willRefetch ? 1 : 0; }
    // The media that plays on in this one's sink once this one ends whole.
    void setSuccessor(std::shared_ptr<SinkHandover> successor);
    // Stops writing now and hands the sink, emptied, to the successor.
    void handOverNow();
    // The sink went to `successor`.
    bool handedOverTo(const SinkHandover* successor) const {
        return successor != nullptr && m_handedOverTo == successor;
    }

    double durationSeconds() const { return m_duration; }
    double positionSeconds() const;  // what the sink has played
    SignalPath signalPath() const;
    QString error() const;
    Failure failure() const;
    Proof proof() const { return m_proof; }
    // How long the sink has been holding one write, 0 when it holds none: a
    // device that takes no samples shows here while the session waits on it.
    std::int64_t outputStalledMs() const;
    // From another thread: asks a sink that holds a write to let it go.
    void interruptOutput();

private:
    void run();
    bool prepare();
    bool openSink(int sampleRate, int channels, int bitsPerSample, QString* problem);
    // A follower's sink: the one handed over, reopened if the format differs.
    bool takeSink(int sampleRate, int channels, int bitsPerSample, QString* problem);
    bool useSink(const AudioFormat& source, const AudioFormat& output, int bitsPerSample,
                 QString* problem);
    // The end of the output: to the successor, or drained (when `heard`) and closed.
    bool passSinkOn();
    void closeSink(bool drainFirst);
    // Ended whole with the sink closed: a successor, now or later, opens its own.
    void endWithoutHandover();
    std::optional<QString> endProblem();  // why a media read to its end did not end whole
    void performSeek(double seconds);
    // Decodes into the media's block; why not, when it cannot.
    std::optional<QString> decode(const struct FlacFrame& frame);
    bool write(const struct FlacFrame& frame);  // the decoded block to the sink
    ByteSpan undecodedSpan(const struct FlacFrame& frame) const;
    // Asks for `span` again and rereads it; why it cannot help, when it cannot.
    std::optional<QString> heal(ByteSpan span, const QString& what);
    void failAfterDamage(const QString& why);
    bool writeInSlices(const std::uint8_t* data, std::int64_t frames);
    bool newerCommand() const { return m_stop || m_handOverNow || m_seekRequest >= 0; }
    bool leaving() const { return m_stop || m_handOverNow; }
    void holdWhilePaused();
    void fail(Failure kind, const QString& message);

    const QString m_address;
    ByteSourceFactory m_makeSource;
    std::unique_ptr<AudioSink> m_sink;
    Notify m_notify;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_handOverNow{false};
    std::atomic<const SinkHandover*> m_handedOverTo{nullptr};
    std::mutex m_sinkMutex;  // m_sink's moves against interruptOutput() from another thread
    std::shared_ptr<SinkHandover> m_follows;
    std::shared_ptr<SinkHandover> m_successor;  // guarded by m_mutex
    bool m_endedWhole = false;                  // guarded by m_mutex
    std::atomic<bool> m_paused{false};
    std::atomic<double> m_seekRequest{-1};
    std::atomic<int> m_volumePercent{100};
    std::atomic<double> m_downloadProgress{1};
    double m_knownDuration = 0;
    std::atomic<double> m_duration{0};
    std::atomic<double> m_positionBase{0};       // seconds where the frames below started
    std::atomic<std::int64_t> m_heardFrames{0};  // frames the sink has played since m_positionBase
    std::atomic<int> m_sampleRate{0};

    mutable std::mutex m_mutex;  // guards the two below
    SignalPath m_signalPath;
    QString m_error;
    Failure m_failure = Failure::None;
    std::atomic<std::int64_t> m_writeStartedMs{0};  // steady clock; 0 while no write is held
    ByteSpan m_damaged;
    std::atomic<int> m_repairAnswer{-1};  // -1 while waiting for it
    std::atomic<Proof> m_proof{Proof::Unchecked};
    std::int64_t m_repairSpot = -1;  // where the last damage began, and how often it was fetched
    int m_fetchesHere = 0;

    struct Media;
    std::unique_ptr<Media> m_media;
    WakeSignal m_wake;        // ends waits for bytes on seek and stop
    bool m_sinkOpen = false;  // a sink never opened is never closed (it may be lent)
    bool m_sinkPaused = false;
    std::int64_t m_discardUntil = -1;  // sample to drop up to, after a seek
    std::int64_t m_framesWritten = 0;
    std::thread m_thread;
};
