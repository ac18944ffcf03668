/*
 * Wraps one libFLAC stream decoder that is fed from memory: open() passes a synthetic stream
 * header through the metadata stage, and each decode() passes exactly one frame's bytes. State is
 * the callback target. feed() points the read callback at a buffer for one libFLAC step and then
 * withdraws it, the write callback interleaves the decoded frame into the caller's block, and the
 * error callback records the problem. open() must succeed before decode() is used.
 */
#include "FlacDecoder.h"

#include <FLAC/stream_decoder.h>

#include <cstring>

struct FlacDecoder::State {
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    // Outside feed() this is null with size 0, so any read then reports the end of the stream.
    const std::uint8_t* pending = nullptr;  // bytes the read callback hands over next
    std::size_t pendingSize = 0;
    DecodedBlock* out = nullptr;
    bool wrote = false;
    QString problem;

    ~State() {
        if (decoder != nullptr) FLAC__stream_decoder_delete(decoder);
    }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                              size_t* bytes, void* data) {
        auto* self = static_cast<State*>(data);
        if (self->pendingSize == 0) {
            *bytes = 0;
            // Running out of fed bytes reads as the end of the stream. decode() flushes before
            // each frame so that this end does not stick.
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        const std::size_t count = std::min(*bytes, self->pendingSize);
        std::memcpy(buffer, self->pending, count);
        self->pending += count;
        self->pendingSize -= count;
        *bytes = count;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const channels[], void* data) {
        auto* self = static_cast<State*>(data);
        // out is null while open() processes metadata, so any frame decoded then is ignored.
        if (self->out == nullptr) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        DecodedBlock& out = *self->out;
        out.sampleRate = int(frame->header.sample_rate);
        out.channels = int(frame->header.channels);
        out.bitsPerSample = int(frame->header.bits_per_sample);
        out.frames = frame->header.blocksize;
        out.samples.resize(std::size_t(out.frames) * std::size_t(out.channels));
        std::int32_t* into = out.samples.data();
        for (std::int64_t i = 0; i < out.frames; ++i)
            for (int channel = 0; channel < out.channels; ++channel) *into++ = channels[channel][i];
        self->wrote = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                      void* data) {
        // Only the latest problem is kept; feed() clears it before each step.
        static_cast<State*>(data)->problem = describe(status);
    }

    static QString describe(FLAC__StreamDecoderErrorStatus status) {
        switch (status) {
            case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
                return QStringLiteral("no frame where one was expected");
            case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
                return QStringLiteral("a damaged frame header");
            case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
                return QStringLiteral("a frame whose checksum does not match");
            case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
                return QStringLiteral("a frame the decoder cannot parse");
            default:
                // Other statuses take libFLAC's own text, indexed by the status.
                return QString::fromLatin1(FLAC__StreamDecoderErrorStatusString[status]);
        }
    }

    // Runs `step` over `bytes` and nothing more.
    template <typename Step>
    bool feed(const std::uint8_t* bytes, std::size_t size, Step step) {
        pending = bytes;
        pendingSize = size;
        // The problem is cleared before the step, so a failure reported here belongs to this step
        // alone.
        problem.clear();
        const bool ran = step(decoder) != 0;
        // The buffer is withdrawn after the step, so a later callback cannot read memory the
        // caller may have freed.
        pending = nullptr;
        pendingSize = 0;
        return ran;
    }
};

FlacDecoder::FlacDecoder() : m_state(std::make_unique<State>()) {}

FlacDecoder::~FlacDecoder() = default;

bool FlacDecoder::open(const QByteArray& streamInfoBlock, QString* error) {
    State& state = *m_state;
    // Only the read, write and error callbacks are given: there is no seek, tell, length or eof
    // callback, and no metadata callback.
    if (state.decoder == nullptr ||
        FLAC__stream_decoder_init_stream(state.decoder, &State::read, nullptr, nullptr, nullptr,
                                         nullptr, &State::write, nullptr, &State::error,
                                         &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        *error = QStringLiteral("the FLAC decoder cannot be set up");
        return false;
    }
    // "fLaC" and the STREAMINFO block, marked as the last metadata block.
    QByteArray header("fLaC\x80\x00\x00\x22", 8);
    header.append(streamInfoBlock);
    // The total stays unset: libFLAC would stop at a wrong one, and the reader knows the end.
    if (header.size() >= 8 + 18) {
        header[8 + 13] = char(header[8 + 13] & 0xF0);
        std::memset(header.data() + 8 + 14, 0, 4);
    }
    const bool read =
        state.feed(reinterpret_cast<const std::uint8_t*>(header.constData()),
                   std::size_t(header.size()), FLAC__stream_decoder_process_until_end_of_metadata);
    // A reported problem fails open() even when libFLAC's step returned true.
    if (!read || !state.problem.isEmpty()) {
        *error = QStringLiteral("the stream information is not understood (%1)")
                     .arg(state.problem.isEmpty() ? QStringLiteral("no detail") : state.problem);
        return false;
    }
    return true;
}

bool FlacDecoder::decode(const std::uint8_t* frame, std::size_t size, DecodedBlock& out,
                         QString* error) {
    State& state = *m_state;
    // Every frame starts afresh: nothing left of an earlier one, of a seek, or of the end
    // of the stream that running out of bytes reads as.
    FLAC__stream_decoder_flush(state.decoder);
    state.out = &out;
    state.wrote = false;
    const bool ran = state.feed(frame, size, FLAC__stream_decoder_process_single);
    state.out = nullptr;
    // Success needs all three: the step ran, a frame was written, and no error was reported. A
    // frame that produces no write fails with the generic reason.
    if (ran && state.wrote && state.problem.isEmpty()) return true;
    *error = state.problem.isEmpty()
                 ? QStringLiteral("the frame could not be decoded")
                 : QStringLiteral("the frame could not be decoded (%1)").arg(state.problem);
    return false;
}
