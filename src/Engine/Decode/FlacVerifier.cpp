/*
 * Proves a whole FLAC stream, from a file or from memory, by one libFLAC pass with MD5 checking.
 * Both entry points wrap their source in a ReadBytes function and run a Verification. The read
 * callback pulls bytes through that function, the metadata callback records STREAMINFO, the write
 * callback counts decoded samples, and the error callback groups errors into damaged places.
 * judge() then turns these facts, the decoder's end state and the MD5 result into an Unreadable,
 * Damaged or Proven verdict, with the problem and what was checked.
 */
#include "FlacVerifier.h"

#include <QFile>

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Fills up to `capacity` bytes; the count, 0 at the end, -1 when reading failed.
using ReadBytes = std::function<qint64(char* into, qint64 capacity)>;

QString describe(FLAC__StreamDecoderErrorStatus status) {
    switch (status) {
        case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
            return QStringLiteral("lost sync: bytes where a frame should start");
        case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
            return QStringLiteral("a frame header whose CRC-8 or fields are wrong");
        case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
            return QStringLiteral("a frame whose CRC-16 does not match");
        case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
            return QStringLiteral("a frame the decoder cannot parse");
        default:
            return QString::fromLatin1(FLAC__StreamDecoderErrorStatusString[status]);
    }
}

// One pass of libFLAC over a whole stream, counting what it decodes and
// keeping the first error it reports.
class Verification {
public:
    explicit Verification(ReadBytes read) : m_read(std::move(read)) {}

    FlacProof run() {
        const std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(
            FLAC__stream_decoder_new(), FLAC__stream_decoder_delete);
        FlacProof proof;
        if (!decoder || !FLAC__stream_decoder_set_md5_checking(decoder.get(), true) ||
            FLAC__stream_decoder_init_stream(decoder.get(), &Verification::read, nullptr, nullptr,
                                             nullptr, nullptr, &Verification::write,
                                             &Verification::metadata, &Verification::error,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            proof.problem = QStringLiteral("the FLAC decoder cannot be set up");
            return proof;
        }
        const bool ran = FLAC__stream_decoder_process_until_end_of_stream(decoder.get()) != 0;
        // The state is read before finish(), because finish() resets the decoder.
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder.get());
        // False only when STREAMINFO has an MD5 and the decoded signal's differs.
        const bool md5Matches = FLAC__stream_decoder_finish(decoder.get()) != 0;
        proof.samples = m_samples;
        judge(proof, ran && state == FLAC__STREAM_DECODER_END_OF_STREAM, state, md5Matches);
        return proof;
    }

private:
    void judge(FlacProof& proof, bool reachedEnd, FLAC__StreamDecoderState state,
               bool md5Matches) const {
        using Verdict = FlacProof::Verdict;
        // A read failure, or a stream without STREAMINFO, is Unreadable; everything after this is
        // about a real FLAC stream.
        if (!m_readError.isEmpty() || !m_haveStreamInfo) {
            proof.verdict = Verdict::Unreadable;
            proof.checked = QStringLiteral("the FLAC stream header");
            proof.problem = !m_readError.isEmpty() ? m_readError
                            : m_firstError.isEmpty()
                                ? QStringLiteral("not a FLAC stream (no STREAMINFO block)")
                                : QStringLiteral("not a FLAC stream (%1)").arg(m_firstError);
            return;
        }
        proof.verdict = Verdict::Damaged;
        proof.checked = m_md5Present
                            ? QStringLiteral("every frame's CRC and the MD5 of the decoded signal")
                            : QStringLiteral("every frame's CRC (STREAMINFO has no MD5)");
        // m_totalSamples 0 means STREAMINFO gives no total, and every check against the total is
        // skipped.
        const bool endsEarly = m_totalSamples > 0 && m_samples < m_totalSamples;
        const bool damagedAtTheEnd = m_damagedPlaces > 0 && m_lastDamageAt == m_samples;
        // For example, with STREAMINFO at 1,000,000 samples, 990,000 decoded and the last damage a
        // lost sync at sample 990,000, the file is reported as cut. If that damage were a CRC
        // mismatch, the frame was whole and is reported as damage instead.
        if (endsEarly && (m_damagedPlaces == 0 || (damagedAtTheEnd && !m_lastDamageWasCrc))) {
            // A cut file: the decoder lost sync in its last, partial frame.
            proof.problem = QStringLiteral("the stream ends after %1 of STREAMINFO's %2 samples")
                                .arg(m_samples)
                                .arg(m_totalSamples);
        } else if (m_damagedPlaces > 0) {
            proof.problem = m_damagedPlaces == 1 ? m_firstError
                                                 : QStringLiteral("%1 (%2 damaged places in all)")
                                                       .arg(m_firstError)
                                                       .arg(m_damagedPlaces);
        } else if (!reachedEnd) {
            proof.problem = QStringLiteral("decoding stopped at %1 (%2)")
                                .arg(timeOf(m_samples),
                                     QString::fromLatin1(FLAC__StreamDecoderStateString[state]));
        } else if (m_totalSamples > 0 && m_samples != m_totalSamples) {
            proof.problem = QStringLiteral("the stream holds %1 samples where STREAMINFO says %2")
                                .arg(m_samples)
                                .arg(m_totalSamples);
        } else if (m_md5Present && !md5Matches) {
            proof.problem =
                QStringLiteral("the MD5 of the decoded signal does not match STREAMINFO's");
        } else {
            proof.verdict = Verdict::Proven;
            // With no MD5 present, a Proven verdict keeps the CRC-only description set above.
            if (m_md5Present)
                proof.checked = QStringLiteral("the MD5 of the decoded signal matches STREAMINFO");
        }
    }

    QString timeOf(std::int64_t sample) const {
        return m_sampleRate == 0
                   ? QStringLiteral("sample %1").arg(sample)
                   : QStringLiteral("%1 s").arg(double(sample) / m_sampleRate, 0, 'f', 3);
    }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                              size_t* bytes, void* data) {
        auto* self = static_cast<Verification*>(data);
        // Once an error arrives before any STREAMINFO, reading stops instead of searching unknown
        // bytes for frames.
        if (self->m_notFlac) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        const qint64 count = self->m_read(reinterpret_cast<char*>(buffer), qint64(*bytes));
        if (count < 0) {
            self->m_readError = QStringLiteral("the file cannot be read");
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        *bytes = std::size_t(count);
        return count == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                          : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const[], void* data) {
        auto* self = static_cast<Verification*>(data);
        // Frames found by their sync code in something that never said "fLaC".
        if (!self->m_haveStreamInfo) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        // The count advances only for frames libFLAC decodes and delivers, so it marks the first
        // sample after the last good frame.
        self->m_samples += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block,
                         void* data) {
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        auto* self = static_cast<Verification*>(data);
        const FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
        static const FLAC__byte kNoMd5[16] = {};
        self->m_haveStreamInfo = true;
        self->m_md5Present = std::memcmp(info.md5sum, kNoMd5, sizeof kNoMd5) != 0;
        // A total of 0 here stays 0 and later reads as unknown.
        self->m_totalSamples = std::int64_t(info.total_samples);
        self->m_sampleRate = info.sample_rate;
    }

    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                      void* data) {
        auto* self = static_cast<Verification*>(data);
        if (!self->m_haveStreamInfo) self->m_notFlac = true;
        // libFLAC reports a bad frame and then its search for the next one: one place.
        if (self->m_damagedPlaces > 0 && self->m_lastDamageAt == self->m_samples) return;
        if (self->m_damagedPlaces++ == 0)
            self->m_firstError =
                QStringLiteral("%1, at %2").arg(describe(status), self->timeOf(self->m_samples));
        self->m_lastDamageAt = self->m_samples;
        self->m_lastDamageWasCrc = status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH;
    }

    ReadBytes m_read;
    QString m_readError;
    QString m_firstError;
    int m_damagedPlaces = 0;
    std::int64_t m_lastDamageAt = 0;  // the first sample of the frame last found damaged
    bool m_lastDamageWasCrc = false;  // that frame was whole but its CRC-16 did not match
    bool m_notFlac = false;
    bool m_haveStreamInfo = false;
    bool m_md5Present = false;
    std::int64_t m_totalSamples = 0;
    unsigned m_sampleRate = 0;
    std::int64_t m_samples = 0;
};

}  // namespace

FlacProof verifyFlacFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        FlacProof proof;
        proof.checked = QStringLiteral("the FLAC stream header");
        proof.problem = QStringLiteral("cannot open the file: %1").arg(file.errorString());
        return proof;
    }
    // The lambda holds the QFile by reference; run() finishes before the function returns and the
    // file is closed.
    return Verification([&file](char* into, qint64 capacity) { return file.read(into, capacity); })
        .run();
}

FlacProof verifyFlacBytes(const QByteArray& bytes) {
    qsizetype at = 0;
    // `at` advances through the array. When it reaches the end, the count is 0 and the stream
    // ends.
    return Verification([&bytes, &at](char* into, qint64 capacity) {
               const qint64 count = std::min<qint64>(capacity, bytes.size() - at);
               std::memcpy(into, bytes.constData() + at, std::size_t(count));
               at += count;
               return count;
           })
        .run();
}
