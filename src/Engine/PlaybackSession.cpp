#include "PlaybackSession.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QByteArray>

#include <chrono>

#include "PcmConverter.h"

struct PlaybackSession::Media {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    PcmConverter converter;
    QByteArray buffer;

    ~Media() {
        av_frame_free(&frame);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
    AVStream* audio() const { return format->streams[stream]; }
};

namespace {

QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

}  // namespace

PlaybackSession::PlaybackSession(QString address, std::unique_ptr<AudioSink> sink, Start start,
                                 Notify notify)
    : m_address(std::move(address)), m_sink(std::move(sink)), m_notify(std::move(notify)) {
    if (start.seconds > 0) m_seekRequest = start.seconds;
    m_volumePercent = start.volumePercent;
    m_downloadProgress = start.downloadProgress;
    m_thread = std::thread([this] { run(); });
}

PlaybackSession::~PlaybackSession() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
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

int PlaybackSession::interrupted(void* opaque) {
    const auto* session = static_cast<const PlaybackSession*>(opaque);
    // A seek also ends a read that waits for bytes not downloaded yet.
    return session->m_stop || (session->m_reading && session->m_seekRequest >= 0) ? 1 : 0;
}

bool PlaybackSession::prepare() {
    m_media = std::make_unique<Media>();
    m_media->format = avformat_alloc_context();
    m_media->format->interrupt_callback = {&PlaybackSession::interrupted, this};
    AVDictionary* options = nullptr;
    // Seek by the seek table: a binary search would read parts not downloaded yet.
    av_dict_set(&options, "fflags", "fastseek", 0);
    const int opened =
        avformat_open_input(&m_media->format, m_address.toUtf8().constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        fail(QStringLiteral("cannot open %1: %2").arg(m_address, avError(opened)));
        return false;
    }
    if (avformat_find_stream_info(m_media->format, nullptr) < 0) {
        fail(QStringLiteral("no stream information in %1").arg(m_address));
        return false;
    }
    const AVCodec* codec = nullptr;
    m_media->stream = av_find_best_stream(m_media->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_media->stream < 0 || codec == nullptr) {
        fail(QStringLiteral("no audio in %1").arg(m_address));
        return false;
    }
    m_media->decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(m_media->decoder, m_media->audio()->codecpar);
    if (avcodec_open2(m_media->decoder, codec, nullptr) < 0) {
        fail(QStringLiteral("cannot decode %1").arg(QString::fromUtf8(codec->name)));
        return false;
    }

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
    m_sampleRate = output->sampleRate;
    const AVStream* stream = m_media->audio();
    if (stream->duration != AV_NOPTS_VALUE) {
        m_duration = double(stream->duration) * av_q2d(stream->time_base);
    } else if (m_media->format->duration > 0) {
        m_duration = double(m_media->format->duration) / AV_TIME_BASE;
    }
    return true;
}

void PlaybackSession::performSeek(double seconds) {
    AVStream* stream = m_media->audio();
    const auto target = std::int64_t(seconds / av_q2d(stream->time_base));
    int result = -1;
    if (avformat_index_get_entries_count(stream) > 0) {
        // A seek point at or before the target, then decode and drop up to it.
        result = avformat_seek_file(m_media->format, m_media->stream, INT64_MIN, target, target, 0);
    } else {
        // No seek table: a byte position from the bit rate, inside the part on disk.
        const std::int64_t size = avio_size(m_media->format->pb);
        const double duration = m_duration;
        if (size > 0 && duration > 0) {
            const double present = std::min(1.0, m_downloadProgress.load()) * double(size);
            const auto position =
                std::int64_t(std::min(present * 0.98, double(size) * seconds / duration));
            result = av_seek_frame(m_media->format, -1, position, AVSEEK_FLAG_BYTE);
        }
    }
    if (result < 0) return;
    // An interrupted read may have left the stream marked failed; the seek starts afresh.
    m_media->format->pb->error = 0;
    m_media->format->pb->eof_reached = 0;
    avcodec_flush_buffers(m_media->decoder);
    m_discardUntil = target;
    m_positionBase = seconds;
    m_framesWritten = 0;
    m_heardFrames = 0;
}

bool PlaybackSession::decodeAndWrite(AVPacket* packet) {
    if (avcodec_send_packet(m_media->decoder, packet) < 0) return false;
    AVFrame* frame = m_media->frame;
    for (;;) {
        const int received = avcodec_receive_frame(m_media->decoder, frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) return false;
        std::int64_t skip = 0;
        if (m_discardUntil >= 0 && frame->pts != AV_NOPTS_VALUE) {
            const double perFrame =
                1.0 / (av_q2d(m_media->audio()->time_base) * frame->sample_rate);
            skip = std::int64_t(double(m_discardUntil - frame->pts) / perFrame);
            if (skip >= frame->nb_samples) {
                av_frame_unref(frame);
                continue;  // still before the target
            }
            skip = std::max<std::int64_t>(0, skip);
            m_discardUntil = -1;
        }
        m_media->converter.setVolumePercent(m_volumePercent);
        m_media->buffer.clear();
        const std::int64_t frames = m_media->converter.convert(frame, skip, m_media->buffer);
        av_frame_unref(frame);
        if (frames > 0 &&
            !m_sink->write(reinterpret_cast<const std::uint8_t*>(m_media->buffer.constData()),
                           frames))
            return false;
        m_framesWritten += frames;
        m_heardFrames = std::max<std::int64_t>(0, m_framesWritten - m_sink->latencyFrames());
    }
}

void PlaybackSession::run() {
    if (!prepare()) {
        m_sink->close();
        return;
    }
    m_notify(Event::Prepared);
    AVPacket* packet = av_packet_alloc();
    bool sinkPaused = false;
    bool failed = false;
    while (!m_stop) {
        if (const double seconds = m_seekRequest.exchange(-1); seconds >= 0) performSeek(seconds);
        if (m_paused != sinkPaused) {
            sinkPaused = m_paused;
            m_sink->pause(sinkPaused);
        }
        if (sinkPaused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        m_reading = true;
        const int read = av_read_frame(m_media->format, packet);
        m_reading = false;
        if (read == AVERROR_EOF) break;
        if (read < 0 && m_seekRequest >= 0 && !m_stop) continue;  // interrupted for a seek
        if (read < 0) {
            failed = !m_stop;
            break;
        }
        const bool ours = packet->stream_index == m_media->stream;
        const bool written = !ours || decodeAndWrite(packet);
        av_packet_unref(packet);
        if (!written) {
            failed = true;
            break;
        }
    }
    if (!m_stop && !failed) {
        decodeAndWrite(nullptr);
        m_sink->drain();
        m_heardFrames = m_framesWritten;
    }
    av_packet_free(&packet);
    m_sink->close();
    if (failed) {
        fail(QStringLiteral("playback of %1 failed").arg(m_address));
    } else if (!m_stop) {
        m_notify(Event::Ended);
    }
}
