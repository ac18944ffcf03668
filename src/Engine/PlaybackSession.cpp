#include "PlaybackSession.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QByteArray>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "Flac/FlacReader.h"
#include "PcmConverter.h"

struct PlaybackSession::Media {
    explicit Media(std::unique_ptr<ByteSource> from) : source(std::move(from)) {}
    ~Media() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&decoder);
    }
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    std::unique_ptr<ByteSource> source;
    FlacReader reader{*source};
    AVCodecContext* decoder = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    PcmConverter converter;
    QByteArray buffer;
    int bytesPerFrame = 0;  // at the sink
};

namespace {
constexpr int kSlicesPerSecond = 100;
constexpr auto kPausedPoll = std::chrono::milliseconds(10);
}  // namespace

PlaybackSession::PlaybackSession(QString address, ByteSourceFactory makeSource,
                                 std::unique_ptr<AudioSink> sink, Start start, Notify notify)
    : m_address(std::move(address)),
      m_makeSource(std::move(makeSource)),
      m_sink(std::move(sink)),
      m_notify(std::move(notify)) {
    if (start.seconds > 0) m_seekRequest = start.seconds;
    m_volumePercent = start.volumePercent;
    m_downloadProgress = start.downloadProgress;
    m_thread = std::thread([this] { run(); });
}

PlaybackSession::~PlaybackSession() {
    m_stop = true;
    m_wake.wake();
    if (m_thread.joinable()) m_thread.join();
}

void PlaybackSession::seek(double seconds) {
    m_seekRequest = seconds;
    m_wake.wake();
}

double PlaybackSession::positionSeconds() const {
    const int rate = m_sampleRate;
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

void PlaybackSession::fail(const QString& message) {
    {
        std::lock_guard lock(m_mutex);
        m_error = message;
    }
    if (!m_stop) m_notify(Event::Failed);
}

bool PlaybackSession::openDecoder() {
    const FlacReader& reader = m_media->reader;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLAC);
    if (codec == nullptr) {
        fail(QStringLiteral("this FFmpeg has no FLAC decoder"));
        return false;
    }
    AVCodecContext* decoder = m_media->decoder = avcodec_alloc_context3(codec);
    const QByteArray& streamInfo = reader.streamInfoBlock();
    decoder->extradata = static_cast<std::uint8_t*>(
        av_mallocz(std::size_t(streamInfo.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(decoder->extradata, streamInfo.constData(), std::size_t(streamInfo.size()));
    decoder->extradata_size = int(streamInfo.size());
    decoder->sample_rate = reader.streamInfo().sampleRate;
    av_channel_layout_default(&decoder->ch_layout, reader.streamInfo().channels);
    decoder->bits_per_raw_sample = reader.streamInfo().bitsPerSample;
    if (avcodec_open2(decoder, codec, nullptr) < 0) {
        fail(QStringLiteral("cannot decode %1").arg(m_address));
        return false;
    }
    return true;
}

bool PlaybackSession::prepare() {
    m_media = std::make_unique<Media>(m_makeSource(m_address, m_wake));
    FlacReader::Result read;
    while ((read = m_media->reader.readMetadata()) == FlacReader::Result::Interrupted) {
        if (m_stop) return false;
        m_wake.clear();  // a seek before the start is taken once playing
    }
    if (read != FlacReader::Result::Ok) {
        fail(QStringLiteral("cannot open %1: %2").arg(m_address, m_media->reader.error()));
        return false;
    }
    if (!openDecoder()) return false;

    const AudioFormat source = PcmConverter::sourceFormat(m_media->decoder);
    QString problem;
    const auto output = m_sink->open(source, &problem);
    if (!output || !m_media->converter.configure(m_media->decoder, *output, &problem)) {
        fail(problem);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_signalPath = {source, *output, m_sink->name(), m_media->converter.converts(),
                        m_media->converter.conversionReason()};
    }
    m_media->bytesPerFrame = output->bytesPerFrame();
    m_sampleRate = output->sampleRate;
    const FlacStreamInfo& info = m_media->reader.streamInfo();
    if (info.totalSamples > 0) m_duration = double(info.totalSamples) / info.sampleRate;
    return true;
}

void PlaybackSession::performSeek(double seconds) {
    const FlacStreamInfo& info = m_media->reader.streamInfo();
    auto target = std::int64_t(std::llround(seconds * info.sampleRate));
    if (info.totalSamples > 0) target = std::min(target, info.totalSamples);
    const std::int64_t size = m_media->source->size();
    const std::int64_t byteLimit =
        size > 0 ? std::int64_t(std::min(1.0, m_downloadProgress.load()) * double(size))
                 : std::numeric_limits<std::int64_t>::max();
    while (m_media->reader.seek(target, byteLimit) == FlacReader::Result::Interrupted) {
        if (newerCommand()) return;
        m_wake.clear();
    }
    avcodec_flush_buffers(m_media->decoder);
    m_discardUntil = target;
    m_positionBase = double(target) / info.sampleRate;
    m_framesWritten = 0;
    m_heardFrames = 0;
}

void PlaybackSession::holdWhilePaused() {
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
    const std::int64_t slice = std::max(1, m_sampleRate / kSlicesPerSecond);
    bool written = true;
    for (std::int64_t done = 0; done < frames;) {
        holdWhilePaused();
        if (newerCommand()) break;  // the rest of this frame is not wanted any more
        const std::int64_t now = std::min(slice, frames - done);
        written = m_sink->write(data + done * m_media->bytesPerFrame, now);
        if (!written) break;
        done += now;
        m_framesWritten += now;
    }
    // Once a frame: asking a sound server for its latency is a round trip.
    m_heardFrames = std::max<std::int64_t>(0, m_framesWritten - m_sink->latencyFrames());
    return written;
}

bool PlaybackSession::decodeAndWrite(const FlacFrame& flacFrame) {
    AVPacket* packet = m_media->packet;
    if (av_new_packet(packet, int(flacFrame.size)) < 0) return false;
    std::memcpy(packet->data, flacFrame.data, flacFrame.size);
    packet->pts = flacFrame.firstSample;
    const int sent = avcodec_send_packet(m_media->decoder, packet);
    av_packet_unref(packet);
    if (sent < 0) return false;
    AVFrame* frame = m_media->frame;
    for (;;) {
        const int received = avcodec_receive_frame(m_media->decoder, frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) return false;
        std::int64_t skip = 0;
        if (m_discardUntil >= 0) {
            skip = std::clamp<std::int64_t>(m_discardUntil - flacFrame.firstSample, 0,
                                            frame->nb_samples);
            m_discardUntil = -1;
        }
        m_media->converter.setVolumePercent(m_volumePercent);
        m_media->buffer.clear();
        const std::int64_t frames = m_media->converter.convert(frame, skip, m_media->buffer);
        av_frame_unref(frame);
        if (!writeInSlices(reinterpret_cast<const std::uint8_t*>(m_media->buffer.constData()),
                           frames))
            return false;
    }
}

void PlaybackSession::run() {
    if (!prepare()) {
        m_sink->close();
        return;
    }
    m_notify(Event::Prepared);
    bool failed = false;
    while (!m_stop) {
        m_wake.clear();  // before taking the request: a wake after this belongs to a newer one
        if (const double seconds = m_seekRequest.exchange(-1); seconds >= 0) performSeek(seconds);
        holdWhilePaused();
        if (newerCommand()) continue;
        FlacFrame frame;
        const FlacReader::Result read = m_media->reader.nextFrame(frame);
        if (read == FlacReader::Result::Interrupted) continue;
        if (read == FlacReader::Result::End) break;
        if (read == FlacReader::Result::Failed) {
            failed = !m_stop;
            break;
        }
        if (m_discardUntil >= frame.firstSample + frame.blockSize)
            continue;                   // before a seek target
        if (!frame.intact()) continue;  // damaged in transit or on disk: skipped, not played
        if (!decodeAndWrite(frame)) {
            failed = true;
            break;
        }
    }
    if (!m_stop && !failed) {
        m_sink->drain();
        m_heardFrames = m_framesWritten;
    }
    m_sink->close();
    if (failed) {
        const QString why = m_media->reader.error();
        fail(QStringLiteral("playback of %1 failed%2")
                 .arg(m_address, why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    } else if (!m_stop) {
        m_notify(Event::Ended);
    }
}
