/*
 * Reads a FLAC stream from a ByteSource through a growing buffer. readMetadata must run first: it
 * skips leading ID3v2 tags and keeps STREAMINFO and the seek table. After it, nextFrame hands out
 * one frame per call, and seek or estimateAndLand reposition the reader before the next call. A
 * frame ends where the next header that parses and continues the numbering begins, so frames are
 * delimited without decoding; when none appears within reach, CRC-16 and the known total sample
 * count decide where the last frame stops. m_at, m_end and m_bufferOffset map buffer indexes to
 * stream offsets.
 */
#include "FlacReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kKeepBehind = 256 * 1024;  // read bytes kept for short seeks back
// Caps how far a single frame's end is searched, whatever its block size allows.
constexpr std::size_t kFrameReachWithoutLimit = 16 * 1024 * 1024;
// Number of estimate-and-correct landings before a seek falls back to the first frame.
constexpr int kByteSeekAttempts = 4;
constexpr std::size_t kNotFound = std::size_t(-1);

constexpr std::size_t kId3HeaderSize = 10;

// The whole ID3v2 tag's size from its header: a syncsafe length, plus a footer when flagged.
std::int64_t id3TagSize(const std::uint8_t* header) {
    std::int64_t size = 0;
    // Each of the four bytes gives 7 bits: 00 00 02 01 gives (2 << 7) | 1 = 257, so a tag without
    // a footer spans 267 bytes.
    for (int i = 6; i < 10; ++i) size = (size << 7) | (header[i] & 0x7F);
    const bool footer = (header[5] & 0x10) != 0;
    return std::int64_t(kId3HeaderSize) * (footer ? 2 : 1) + size;
}

// Reads two bytes; nextSync calls it only where from + 1 < m_end.
bool startsSync(const std::uint8_t* at) {
    return at[0] == 0xFF && (at[1] & 0xFE) == 0xF8;
}

}  // namespace

FlacReader::Result FlacReader::fail(const QString& message) {
    m_error = message;
    return Result::Failed;
}

// Inside the buffered range, its end included, only m_at moves; anywhere else the buffer is
// emptied and the source reopens at the offset on the next fill.
void FlacReader::reposition(std::int64_t offset) {
    m_pastLastFrame = false;
    if (offset >= m_bufferOffset && offset <= m_bufferOffset + std::int64_t(m_end)) {
        m_at = std::size_t(offset - m_bufferOffset);
    } else {
        m_end = 0;
        m_bufferOffset = offset;
        m_at = 0;
        m_sourceEnded = false;
        m_needOpen = true;
    }
    // A new position invalidates any partial search for a frame's end.
    m_scanned = 0;
}

// Unlike reposition, this always reopens the source: it keeps the bytes before `offset` for seeks
// back but discards those after it, so they are read again.
void FlacReader::rereadFrom(std::int64_t offset) {
    m_pastLastFrame = false;
    m_scanned = 0;
    m_sourceEnded = false;
    m_needOpen = true;
    if (offset >= m_bufferOffset && offset <= m_bufferOffset + std::int64_t(m_end)) {
        m_end = std::size_t(offset - m_bufferOffset);  // what came before stays for seeks back
        m_at = m_end;
    } else {
        m_end = 0;
        m_at = 0;
        m_bufferOffset = offset;
    }
}

FlacReader::Result FlacReader::fillMore() {
    if (m_sourceEnded) return Result::End;
    if (m_needOpen) {
        // The source opens where the buffered bytes end, so a reopened read continues right after
        // them.
        const std::int64_t opened = m_source.openAt(m_bufferOffset + std::int64_t(m_end));
        if (opened == ByteSource::kInterrupted) return Result::Interrupted;
        if (opened != 0) return fail(m_source.error());
        m_needOpen = false;
    }
    // Once more than kKeepBehind bytes lie behind the read position, all but 131072 of them are
    // dropped: at m_at 300000 it drops 300000 - 131072 = 168928 bytes.
    if (m_at > kKeepBehind) {
        const std::size_t drop = m_at - kKeepBehind / 2;
        std::memmove(m_buffer.data(), m_buffer.data() + drop, m_end - drop);
        m_end -= drop;
        m_bufferOffset += std::int64_t(drop);
        m_at -= drop;
    }
    // The buffer grows so that a full chunk fits after m_end; it never shrinks.
    if (m_buffer.size() < m_end + kReadChunk) m_buffer.resize(m_end + kReadChunk);
    const std::int64_t got = m_source.read(m_buffer.data() + m_end, std::int64_t(kReadChunk));
    m_end += std::size_t(std::max<std::int64_t>(0, got));
    if (got > 0) return Result::Ok;
    // A zero-byte read marks the source ended; later calls return End without reading until a
    // reposition outside the buffer or rereadFrom clears the mark.
    if (got == 0) {
        m_sourceEnded = true;
        return Result::End;
    }
    return got == ByteSource::kInterrupted ? Result::Interrupted : fail(m_source.error());
}

// Fills until `bytes` are buffered past m_at; End means the whole source holds fewer.
FlacReader::Result FlacReader::ensure(std::size_t bytes) {
    while (buffered() < bytes) {
        const Result filled = fillMore();
        if (filled != Result::Ok) return filled;
    }
    return Result::Ok;
}

std::optional<FlacFrameHeader> FlacReader::headerAt(std::size_t index) const {
    // Strict parse: a header of another format counts as no header here.
    return flac::parseFrameHeader(m_buffer.data() + index, m_end - index, m_info);
}

FlacReader::Result FlacReader::readMetadata() {
    // Both loops keep their progress in members, so a call that returns Interrupted resumes where
    // it stopped.
    while (!m_markerSeen) {
        const Result present = ensure(4);
        if (present == Result::End) return fail(QStringLiteral("not a FLAC stream"));
        if (present != Result::Ok) return present;
        if (std::memcmp(here(), "ID3", 3) == 0) {  // tag editors put ID3v2 tags before FLAC too
            const Result tag = ensure(kId3HeaderSize);
            if (tag == Result::End) return fail(QStringLiteral("not a FLAC stream"));
            if (tag != Result::Ok) return tag;
            // Skips the tag by offset and reopens past it when it is larger than the buffer; more
            // tags may follow.
            reposition(position() + id3TagSize(here()));
            continue;
        }
        if (std::memcmp(here(), "fLaC", 4) != 0) return fail(QStringLiteral("not a FLAC stream"));
        m_at += 4;
        m_markerSeen = true;
    }
    while (!m_metadataDone) {
        const Result head = ensure(4);
        if (head == Result::End) return fail(QStringLiteral("the metadata ends early"));
        if (head != Result::Ok) return head;
        const bool last = (here()[0] & 0x80) != 0;
        const int type = here()[0] & 0x7F;
        // The body length is 24 bits, big-endian, after the type byte.
        const std::size_t length = (std::size_t(here()[1]) << 16) | (here()[2] << 8) | here()[3];
        // Only STREAMINFO and SEEKTABLE bodies are buffered whole; other blocks are only skipped.
        if (type == flac::kStreamInfoType || type == flac::kSeekTableType) {
            const Result block = ensure(4 + length);
            if (block == Result::End) return fail(QStringLiteral("the metadata ends early"));
            if (block != Result::Ok) return block;
            if (type == flac::kSeekTableType) {
                m_seekTable = flac::parseSeekTable(here() + 4, length);
            } else if (const auto info = flac::parseStreamInfo(here() + 4, length)) {
                m_info = *info;
                // Keeps just the 34 bytes that parseStreamInfo required, even when the block is
                // longer.
                m_streamInfoBlock = QByteArray(reinterpret_cast<const char*>(here() + 4),
                                               qsizetype(flac::kStreamInfoSize));
            } else {
                return fail(QStringLiteral("the stream information is malformed"));
            }
        }
        // A block already in the buffer is stepped over; a longer one is skipped by repositioning,
        // so an unread block is never loaded.
        if (4 + length <= buffered()) {
            m_at += 4 + length;
        } else {
            reposition(position() + std::int64_t(4 + length));  // a large block: skip it unread
        }
        m_metadataDone = last;
    }
    // sampleRate stays 0 when no STREAMINFO was accepted, since parseStreamInfo rejects that rate.
    if (m_info.sampleRate == 0) return fail(QStringLiteral("no stream information"));
    // Seek-table offsets count from this position.
    m_firstFrameOffset = position();
    return Result::Ok;
}

// Returns the first index at or after `from` holding a sync pair. With no 0xFF left it returns
// m_end - 1, so the final byte is examined again once more bytes arrive.
std::size_t FlacReader::nextSync(std::size_t from) const {
    while (from + 1 < m_end) {
        const void* found = std::memchr(m_buffer.data() + from, 0xFF, m_end - from - 1);
        if (found == nullptr) return m_end - 1;  // the last byte may start one
        from = std::size_t(static_cast<const std::uint8_t*>(found) - m_buffer.data());
        if (startsSync(m_buffer.data() + from)) return from;
        ++from;
    }
    return from;
}

bool FlacReader::searchedTooFar() const {
    // Without a known length the end of the frames cannot be told from a long tag after them.
    if (m_info.totalSamples <= 0) return false;
    // Reach is the larger of STREAMINFO's maximum frame size and the worst case for the largest
    // block seen, so an unknown maximum frame size (0) still gives a bound.
    const std::size_t frameReach =
        std::max(std::size_t(m_info.maxFrameSize),
                 flac::worstFrameSize(std::max(m_info.maxBlockSize, m_largestBlock),
                                      m_info.channels, m_info.bitsPerSample));
    // Lost once more than two reaches plus one chunk lie behind the search start: a reach of 17442
    // gives 2*17442 + 65536 = 100420 bytes.
    return position() - m_scanFrom > std::int64_t(2 * frameReach + kReadChunk);
}

FlacReader::Result FlacReader::findHeader() {
    for (;;) {
        for (m_at = nextSync(m_at); m_at + 1 < m_end; m_at = nextSync(m_at + 1)) {
            if (buffered() < flac::kMaxFrameHeaderSize && !m_sourceEnded) break;  // wait for all
            if (headerAt(m_at)) return Result::Ok;
        }
        // Tested only after the buffered bytes have shown no header, so a header already within
        // reach is always taken.
        if (searchedTooFar()) return Result::Lost;
        if (m_sourceEnded) return Result::End;
        const Result filled = fillMore();
        // End from a refill loops once more, so the last short bytes are parsed with m_sourceEnded
        // set before End is returned.
        if (filled != Result::Ok && filled != Result::End) return filled;
    }
}

FlacReader::Result FlacReader::frameEnd(const FlacFrameHeader& header, std::size_t* end) {
    // STREAMINFO's maximum frame size may be wrong: a frame is searched as far as the
    // largest one its block could make.
    const std::size_t reach = std::min(
        kFrameReachWithoutLimit,
        std::max(std::size_t(m_info.maxFrameSize),
                 flac::worstFrameSize(header.blockSize, m_info.channels, m_info.bitsPerSample)) +
            flac::kMaxFrameHeaderSize);
    for (;;) {
        // Resumes after the header, or after whatever an earlier call already scanned for this
        // frame.
        std::size_t from = m_at + std::max<std::size_t>(std::size_t(header.length), m_scanned);
        for (from = nextSync(from); from + 1 < m_end; from = nextSync(from + 1)) {
            if (m_end - from < flac::kMaxFrameHeaderSize && !m_sourceEnded) break;
            bool agrees = false;
            const auto next =
                flac::parseAnyFrameHeader(m_buffer.data() + from, m_end - from, m_info, &agrees);
            // A header that parses but does not continue the numbering is taken as frame data, not
            // as a boundary.
            if (!next || !header.isFollowedBy(*next)) continue;
            if (agrees) {
                m_formatChangeAt = -1;  // the stream goes on in its own format after all
                // A fixed-size header that steps by samples rather than by one frame switches
                // every later first-sample computation to sample numbering.
                if (header.numberMayBeSample && next->number != header.number + 1)
                    m_numbersAreSamples = true;
                *end = from;
                return Result::Ok;
            }
            // Another format follows only an intact frame: a random sync pattern inside frame
            // data may pass a CRC-8, hardly ever with the frame before it intact too.
            if (flac::crc16(m_buffer.data() + m_at, from - m_at) == 0) {
                // Records the first sample of the foreign format, this frame's first sample plus
                // its block size; endOfStream reports it unless a later agreeing header resets it
                // to -1.
                m_formatChangeAt =
                    header.firstSample(
                        std::max({m_largestBlock, m_info.maxBlockSize, header.blockSize}),
                        m_numbersAreSamples) +
                    header.blockSize;
                *end = from;  // this frame is the last of the stream's own format
                return Result::Ok;
            }
        }
        // Saves progress so that, after a refill, the search continues from `from` rather than
        // from the header.
        m_scanned = from - m_at;
        if (m_scanned > reach) {
            // The frame that completes the stream's samples, followed by what is no frame
            // (a body that goes on with filler): it ends where its CRC-16 does.
            const int block = std::max({m_largestBlock, m_info.maxBlockSize, header.blockSize});
            // Only a frame that ends exactly at STREAMINFO's total is cut at its CRC: first sample
            // 995328 plus 4096 equals a total of 999424.
            const bool completes =
                m_info.totalSamples > 0 &&
                header.firstSample(block, m_numbersAreSamples) + header.blockSize ==
                    m_info.totalSamples;
            const std::size_t intact =
                completes ? flac::longestIntactPrefix(here(), std::min(m_end - m_at, reach),
                                                      std::size_t(header.length) + 2)
                          : 0;
            *end = intact > 0 ? m_at + intact : kNotFound;
            // After the completing frame, the rest is treated as filler and the next call ends the
            // stream.
            m_pastLastFrame = intact > 0;
            return Result::Ok;
        }
        if (m_sourceEnded) {
            *end = m_end;  // the last frame runs to the end of the media
            return Result::Ok;
        }
        const Result filled = fillMore();
        if (filled != Result::Ok && filled != Result::End) return filled;
    }
}

FlacReader::Result FlacReader::nextFrame(FlacFrame& frame) {
    if (!m_metadataDone) return fail(QStringLiteral("the metadata has not been read"));
    if (m_pastLastFrame) return endOfStream();  // the rest is filler, however long
    // The start of this search, which searchedTooFar measures against.
    m_scanFrom = position();
    for (;;) {
        const Result present = ensure(flac::kMaxFrameHeaderSize);
        // End with nothing buffered is a clean end; End with bytes left still tries to parse them.
        if (present == Result::End && buffered() == 0) return endOfStream();
        if (present != Result::Ok && present != Result::End) return present;
        auto header = headerAt(m_at);
        if (!header) {
            m_scanned = 0;
            const Result found = findHeader();
            if (found == Result::End) return endOfStream();
            if (found != Result::Ok) return found;
            // findHeader returns Ok only at a strict header, so this holds a value.
            header = headerAt(m_at);
        }
        std::size_t end = 0;
        if (const Result ended = frameEnd(*header, &end); ended != Result::Ok) return ended;
        if (end == kNotFound) {  // no next frame in reach: not a real header, or damage here
            // Stepping one byte restarts the search just after the rejected sync.
            ++m_at;
            m_scanned = 0;
            if (searchedTooFar()) return Result::Lost;
            continue;
        }
        // frame.data points into the buffer and stays valid only until the next call that fills or
        // repositions.
        frame.data = here();
        frame.size = end - m_at;
        frame.offset = position();
        // A fixed block size above what STREAMINFO says (or can say: 65536) is the frame's own.
        m_largestBlock = std::max({m_largestBlock, m_info.maxBlockSize, header->blockSize});
        frame.firstSample = header->firstSample(m_largestBlock, m_numbersAreSamples);
        frame.blockSize = header->blockSize;
        // Only a frame that ran to the end of the media is checked by CRC here; frames ended by a
        // following header are passed on as found.
        const bool tail = end == m_end && m_sourceEnded;
        if (tail && !frame.intact()) {
            // A tag or junk after the last frame: the frame ends where its CRC does.
            frame.size =
                flac::longestIntactPrefix(frame.data, frame.size, std::size_t(header->length) + 2);
            // With no intact prefix the bytes count as no frame, and the stream ends here.
            if (frame.size == 0) return Result::End;
            end = m_at + frame.size;
        }
        m_at = end;
        m_scanned = 0;
        return Result::Ok;
    }
}

FlacReader::Result FlacReader::endOfStream() {
    // When frameEnd recorded a format change, running out of frames becomes a failure that names
    // the sample.
    if (m_formatChangeAt < 0) return Result::End;
    return fail(QStringLiteral("the stream changes its rate, channels or sample size at sample "
                               "%1; only its first format is played")
                    .arg(m_formatChangeAt));
}

FlacReader::Result FlacReader::seek(std::int64_t sample, std::int64_t byteLimit) {
    if (!m_metadataDone) return fail(QStringLiteral("the metadata has not been read"));
    if (m_seekTable.empty()) return estimateAndLand(sample, byteLimit);
    std::int64_t offset = 0;
    // Takes the last point at or before `sample` whose byte position lies below byteLimit; points
    // are in order, so the loop stops at the first one too far. With none, offset 0 lands on the
    // first frame.
    for (const FlacSeekPoint& point : m_seekTable) {
        if (point.sample > sample || m_firstFrameOffset + point.offset >= byteLimit) break;
        offset = point.offset;
    }
    reposition(m_firstFrameOffset + offset);
    return Result::Ok;
}

FlacReader::Result FlacReader::estimateAndLand(std::int64_t sample, std::int64_t byteLimit) {
    const std::int64_t size = m_source.size();
    // With no total in STREAMINFO, m_assumedTotalSamples stands in for it.
    const std::int64_t total =
        m_info.totalSamples > 0 ? m_info.totalSamples : m_assumedTotalSamples;
    if (size <= m_firstFrameOffset || total <= 0) {
        reposition(m_firstFrameOffset);
        return Result::Ok;
    }
    // Average bytes per sample across the frames: 20,000,000 bytes for 10,000,000 samples gives
    // 2.0.
    const double bytesPerSample = double(size - m_firstFrameOffset) / double(total);
    // Room below the limit for the frame landed on and the header after it.
    const std::int64_t room = 2 * std::int64_t(m_info.maxFrameSize) + 2 * flac::kMaxFrameHeaderSize;
    // The estimate stays 2% under the span from the first frame to the limit, less `room`, so the
    // landed frame and the header after it fit below byteLimit.
    const double usable =
        std::max(0.0, double(std::min(byteLimit, size) - m_firstFrameOffset - room) * 0.98);
    // Example: sample 441000 at 2.0 bytes per sample aims 882000 bytes past the first frame,
    // unless `usable` is smaller.
    auto offset = std::int64_t(std::min(usable, double(sample) * bytesPerSample));
    for (int attempt = 0; attempt < kByteSeekAttempts && offset > 0; ++attempt) {
        reposition(m_firstFrameOffset + offset);
        FlacFrame frame;
        const Result landed = nextFrame(frame);
        if (landed == Result::Interrupted || landed == Result::Failed) return landed;
        // A frame at or before the target is accepted; stepping back by its size returns to its
        // start, so it is read again.
        if (landed == Result::Ok && frame.firstSample <= sample) {
            reposition(position() - std::int64_t(frame.size));
            return Result::Ok;
        }
        // Past the target (or the end): step back by the overshoot and a frame more.
        const std::int64_t over = landed == Result::Ok ? frame.firstSample - sample : total / 100;
        offset -=
            std::int64_t(double(over + m_info.maxBlockSize) * bytesPerSample) + m_info.maxFrameSize;
    }
    // After four misses, or once the offset falls to zero or below, the seek starts from the first
    // frame.
    reposition(m_firstFrameOffset);
    return Result::Ok;
}
