/*
 * Encodes a PcmSource's interleaved stereo samples with libavcodec's FLAC encoder and lays out the
 * file itself. A zeroed placeholder as long as the final metadata goes first, then each encoded
 * packet, while each packet's first sample and byte offset are indexed and the raw PCM is hashed.
 * After flushing, it seeks back and overwrites the placeholder with the fLaC marker, the patched
 * STREAMINFO, the seek table and the Vorbis comment. The placeholder size depends only on
 * totalFrames and the tags, so the real header fits it exactly.
 */
#include "FlacWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <QCryptographicHash>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The FLAC metadata block types written here, and the fixed sizes of a STREAMINFO body and of one
// seek point (8-byte sample, 8-byte offset, 2-byte count).
constexpr std::uint8_t kStreamInfo = 0;
constexpr std::uint8_t kSeekTable = 3;
constexpr std::uint8_t kVorbisComment = 4;
constexpr int kStreamInfoSize = 34;
constexpr int kSeekPointSize = 18;
constexpr int kSecondsPerSeekPoint = 10;

// Let unique_ptr free the libav objects and close the file on every early return.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One encoded frame: its first sample, its byte offset after the header as seek points need it,
// and its length in samples.
struct FrameIndex {
    std::int64_t sample;
    std::int64_t offset;  // from the first frame
    int samples;
};

// Most significant byte first: 0x123456 in 3 bytes gives 12 34 56.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
}

void putLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

void putBlockHeader(std::vector<std::uint8_t>& out, std::uint8_t type, bool last,
                    std::size_t length) {
    // The top bit flags the last metadata block; the length takes 24 bits.
    out.push_back(std::uint8_t((last ? 0x80 : 0) | type));
    putBigEndian(out, length, 3);
}

// The body is little-endian and length-prefixed: vendor length and text, comment count, then each
// "KEY=value" with its length, so "TITLE=Cedar" takes 4 + 11 bytes.
std::vector<std::uint8_t> vorbisComment(const FlacTags& tags) {
    const std::string vendor = "vesk-service";
    const std::vector<std::string> comments = {"TITLE=" + tags.title, "ARTIST=" + tags.artist,
                                               "ALBUM=" + tags.album,
                                               "TRACKNUMBER=" + std::to_string(tags.trackNumber)};
    // Sized up front: GCC 12 at -O3 misreads push_back into an empty vector as an overflow.
    std::size_t size = 4 + vendor.size() + 4;
    for (const std::string& comment : comments) size += 4 + comment.size();
    std::vector<std::uint8_t> body;
    body.reserve(size);
    putLittleEndian32(body, std::uint32_t(vendor.size()));
    body.insert(body.end(), vendor.begin(), vendor.end());
    putLittleEndian32(body, std::uint32_t(comments.size()));
    for (const std::string& comment : comments) {
        putLittleEndian32(body, std::uint32_t(comment.size()));
        body.insert(body.end(), comment.begin(), comment.end());
    }
    return body;
}

// Emits exactly `points` entries of 18 bytes, filling the space reserved for it.
std::vector<std::uint8_t> seekTable(const std::vector<FrameIndex>& frames, int sampleRate,
                                    int points) {
    std::vector<std::uint8_t> body;
    std::int64_t lastSample = -1;
    std::size_t frame = 0;
    int written = 0;
    for (int point = 0; point < points; ++point) {
        const std::int64_t target = std::int64_t(point) * kSecondsPerSeekPoint * sampleRate;
        while (frame + 1 < frames.size() && frames[frame + 1].sample <= target) ++frame;
        // Seek points must be distinct, so a frame already used by the previous point is not
        // written again.
        if (frames.empty() || frames[frame].sample == lastSample) continue;
        lastSample = frames[frame].sample;
        putBigEndian(body, std::uint64_t(frames[frame].sample), 8);
        putBigEndian(body, std::uint64_t(frames[frame].offset), 8);
        putBigEndian(body, std::uint64_t(frames[frame].samples), 2);
        ++written;
    }
    for (; written < points; ++written) {  // placeholders keep the reserved size
        putBigEndian(body, ~0ULL, 8);
        putBigEndian(body, 0, 8);
        putBigEndian(body, 0, 2);
    }
    return body;
}

// FLAC's MD5 covers the samples as little-endian signed integers of the stored width, interleaved;
// a 24-bit -1 gives FF FF FF.
void appendPcmForMd5(QCryptographicHash& md5, const std::int32_t* samples, int count,
                     int bytesPerSample) {
    std::vector<char> bytes(std::size_t(count * bytesPerSample));
    for (int i = 0; i < count; ++i) {
        for (int b = 0; b < bytesPerSample; ++b)
            bytes[std::size_t(i * bytesPerSample + b)] = char(samples[i] >> (8 * b));
    }
    md5.addData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

FlacWriteResult failure(const std::string& message) {
    FlacWriteResult result;
    result.error = message;
    return result;
}

}  // namespace

FlacWriteResult writeFlac(const std::string& path, PcmSource& source, SynthFormat format,
                          const FlacTags& tags) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    if (codec == nullptr) return failure("no FLAC encoder in this FFmpeg");
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(codec));
    context->sample_rate = format.sampleRate;
    context->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    // 24-bit audio travels as 32-bit samples, with bits_per_raw_sample giving the encoder the real
    // depth.
    context->sample_fmt = format.bitsPerSample == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
    context->bits_per_raw_sample = format.bitsPerSample;
    context->compression_level = 5;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return failure("cannot open the FLAC encoder");

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return failure("cannot write " + path);

    // One point per whole ten seconds, plus one: 25 s at 48 kHz gives 1,200,000 / 480,000 = 2, so
    // 3 points.
    const int seekPoints =
        int(source.totalFrames() / (std::int64_t(kSecondsPerSeekPoint) * format.sampleRate)) + 1;
    const std::vector<std::uint8_t> comment = vorbisComment(tags);
    const long headerSize =
        4 + (4 + kStreamInfoSize) + (4 + seekPoints * kSeekPointSize) + (4 + long(comment.size()));
    std::vector<std::uint8_t> placeholder(std::size_t(headerSize), 0);
    std::fwrite(placeholder.data(), 1, placeholder.size(), file.get());

    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    // The encoder's opening STREAMINFO, kept unless a packet brings a newer one.
    std::vector<std::uint8_t> streamInfo(context->extradata, context->extradata + kStreamInfoSize);
    std::vector<FrameIndex> index;
    std::int64_t frameBytes = 0;
    QCryptographicHash md5(QCryptographicHash::Md5);
    std::vector<std::int32_t> block(std::size_t(context->frame_size) * 2);

    auto drain = [&]() -> bool {
        for (;;) {
            const int received = avcodec_receive_packet(context.get(), packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
            if (received < 0) return false;
            std::size_t sideSize = 0;
            // New extradata on any packet replaces the STREAMINFO copy; only its first 34 bytes
            // are kept.
            if (const std::uint8_t* side =
                    av_packet_get_side_data(packet.get(), AV_PKT_DATA_NEW_EXTRADATA, &sideSize);
                side != nullptr && sideSize >= std::size_t(kStreamInfoSize))
                streamInfo.assign(side, side + kStreamInfoSize);
            // Offsets count from the end of the header, so the index stays valid when the header
            // is rewritten.
            index.push_back({packet->pts, frameBytes, int(packet->duration)});
            // The last packet may carry only the final STREAMINFO, and no data.
            if (packet->size > 0)
                std::fwrite(packet->data, 1, std::size_t(packet->size), file.get());
            frameBytes += packet->size;
            av_packet_unref(packet.get());
        }
    };

    const int bytesPerSample = format.bitsPerSample / 8;
    std::int64_t position = 0;
    for (;;) {
        // A short block is allowed; 0 frames ends the input.
        const int frames = source.render(block.data(), context->frame_size);
        if (frames == 0) break;
        // Hashed before the 24-bit shift below, so the digest covers the real sample values.
        appendPcmForMd5(md5, block.data(), frames * 2, bytesPerSample);
        frame->nb_samples = frames;
        frame->format = context->sample_fmt;
        frame->pts = position;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) return failure("out of memory");
        for (int i = 0; i < frames * 2; ++i) {
            if (format.bitsPerSample == 16) {
                reinterpret_cast<std::int16_t*>(frame->data[0])[i] =
                    std::int16_t(block[std::size_t(i)]);
            } else {
                // The encoder takes 24-bit samples in the top bits of 32.
                reinterpret_cast<std::int32_t*>(frame->data[0])[i] =
                    std::int32_t(std::uint32_t(block[std::size_t(i)]) << 8);
            }
        }
        position += frames;
        if (avcodec_send_frame(context.get(), frame.get()) < 0 || !drain())
            return failure("FLAC encoding failed");
        av_frame_unref(frame.get());
    }
    // A null frame flushes the encoder, and drain then collects the remaining packets.
    if (avcodec_send_frame(context.get(), nullptr) < 0 || !drain())
        return failure("FLAC encoding failed");

    FlacWriteResult result;
    const QByteArray digest = md5.result();
    std::copy(digest.begin(), digest.end(), result.md5.begin());
    // Total samples: the low 36 bits of the big-endian word at byte 10.
    std::uint64_t word = 0;
    for (int i = 10; i < 18; ++i) word = (word << 8) | streamInfo[std::size_t(i)];
    // The upper 28 bits (rate, channels and depth) stay, and the low 36 take the count of frames
    // rendered.
    word = (word & ~((1ULL << 36) - 1)) | std::uint64_t(position);
    for (int i = 17; i >= 10; --i, word >>= 8) streamInfo[std::size_t(i)] = std::uint8_t(word);
    std::copy(result.md5.begin(), result.md5.end(), streamInfo.begin() + 18);

    std::vector<std::uint8_t> header = {'f', 'L', 'a', 'C'};
    putBlockHeader(header, kStreamInfo, false, kStreamInfoSize);
    header.insert(header.end(), streamInfo.begin(), streamInfo.end());
    const std::vector<std::uint8_t> seeks = seekTable(index, format.sampleRate, seekPoints);
    putBlockHeader(header, kSeekTable, false, seeks.size());
    header.insert(header.end(), seeks.begin(), seeks.end());
    putBlockHeader(header, kVorbisComment, true, comment.size());
    header.insert(header.end(), comment.begin(), comment.end());

    // The header overwrites the zeroed placeholder, which it matches byte for byte in length.
    std::fseek(file.get(), 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), file.get());
    if (std::fflush(file.get()) != 0) return failure("cannot write " + path);

    result.ok = true;
    result.fileSize = headerSize + frameBytes;
    result.totalFrames = position;
    return result;
}
