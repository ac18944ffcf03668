/*
 * Decodes a FLAC file with FFmpeg into little-endian PCM and hashes it. It also pulls the
 * STREAMINFO MD5 and whether a seek table is present out of the file's own metadata blocks, so
 * callers can compare the two hashes. probeFlac first checks the "fLaC" marker in the first 64 KiB
 * and walks its metadata. It then opens the file with libavformat, decodes stream 0 packet by
 * packet and finally flushes the decoder.
 */
#include "FlacProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QCryptographicHash>
#include <QFile>

#include <memory>

namespace {

// Both FFmpeg free functions take a pointer to the pointer, so the deleters pass the address of
// their local copy.
struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// Walks the metadata blocks after "fLaC".
void readMetadata(const QByteArray& file, FlacProbe& probe) {
    // Blocks start after the 4-byte marker. Each has a 1-byte header, whose top bit marks the last
    // block and whose low seven bits give its type, then a 3-byte big-endian length.
    qsizetype offset = 4;
    // Stops at the last-block flag or when the next header would run past what was read.
    for (bool last = false; !last && offset + 4 <= file.size();) {
        const auto header = static_cast<unsigned char>(file[offset]);
        last = (header & 0x80) != 0;
        const int type = header & 0x7F;
        const qsizetype length = (qsizetype(uchar(file[offset + 1])) << 16) |
                                 (qsizetype(uchar(file[offset + 2])) << 8) |
                                 qsizetype(uchar(file[offset + 3]));
        // STREAMINFO (type 0) keeps its MD5 in its last 16 bytes, 18 bytes into the block body.
        if (type == 0) probe.streamInfoMd5 = file.mid(offset + 4 + 18, 16);
        // Type 3 is SEEKTABLE; an empty one does not count.
        if (type == 3 && length > 0) probe.hasSeekTable = true;
        offset += 4 + length;
    }
}

}  // namespace

std::optional<FlacProbe> probeFlac(const QString& path, QByteArray* pcm) {
    FlacProbe probe;
    QFile raw(path);
    if (!raw.open(QIODevice::ReadOnly)) return std::nullopt;
    // Only the first 64 KiB is read for metadata, so blocks past that are not seen.
    const QByteArray head = raw.read(1 << 16);
    if (!head.startsWith("fLaC")) return std::nullopt;
    readMetadata(head, probe);

    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return std::nullopt;
    // Only the first stream is decoded.
    const AVStream* stream = format->streams[0];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return std::nullopt;
    probe.sampleRate = decoder->sample_rate;
    // bits_per_raw_sample gives the file's depth, e.g. 24, even when the decoder hands samples out
    // in 32-bit containers.
    probe.bitsPerSample = decoder->bits_per_raw_sample;

    QCryptographicHash md5(QCryptographicHash::Md5);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame) == 0) {
            const int channels = frame->ch_layout.nb_channels;
            const int count = frame->nb_samples * channels;
            QByteArray bytes;
            bytes.reserve(count * 3);
            for (int i = 0; i < count; ++i) {
                // 16-bit samples are written as 2 bytes, low first. Any other format is read as
                // 32-bit with the sample in the top 24 bits and written as 3 bytes.
                if (frame->format == AV_SAMPLE_FMT_S16) {
                    const auto s = reinterpret_cast<const int16_t*>(frame->data[0])[i];
                    bytes.append(char(s & 0xFF)).append(char((s >> 8) & 0xFF));
                } else {
                    const int32_t s =
                        reinterpret_cast<const int32_t*>(frame->data[0])[i] >> 8;  // 24 bits on top
                    bytes.append(char(s & 0xFF))
                        .append(char((s >> 8) & 0xFF))
                        .append(char((s >> 16) & 0xFF));
                }
            }
            // The hash covers the same bytes appended to pcm, in decode order.
            md5.addData(bytes);
            if (pcm != nullptr) pcm->append(bytes);
            probe.frames += frame->nb_samples;
        }
    };
    while (av_read_frame(format.get(), packet) >= 0) {
        if (avcodec_send_packet(decoder.get(), packet) == 0) drain();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder no more input comes, and the last drain collects any frames
    // it still holds.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    probe.pcmMd5 = md5.result();
    return probe;
}
