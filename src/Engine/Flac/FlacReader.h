#pragma once
// Reads a FLAC stream from a ByteSource: the metadata first, then one whole
// frame at a time (or Lost: no frame within any frame's reach of where the
// next was due, in a stream that tells its length; lostSpan() says where the
// search went). A frame is complete once the header of the frame after it
// has arrived (or the media ends), so playback and seeks need only one frame
// on hand beyond where they are; the frame that completes STREAMINFO's samples
// is also complete when a frame's worth of what is no frame follows it, and
// the stream ends there. Every call that returns Interrupted may be
// repeated; nothing read is lost.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

#include "Engine/Source/ByteSource.h"
#include "FlacFormat.h"

struct FlacFrame {
    const std::uint8_t* data = nullptr;  // valid until the next call on the reader
    std::size_t size = 0;
    std::int64_t offset = 0;  // of its first byte in the media
    std::int64_t firstSample = 0;
    int blockSize = 0;

    // Its CRC-16 matches. Asked only of frames that are played: a seek passes many
    // without looking inside.
    bool intact() const { return flac::crc16(data, size) == 0; }
};

class FlacReader {
public:
    enum class Result { Ok, End, Interrupted, Failed, Lost };

    explicit FlacReader(ByteSource& source) : m_source(source) {}

    Result readMetadata();  // from the start of the media up to the first frame
    Result nextFrame(FlacFrame& frame);
    // Positions the reader at a frame at or before `sample`, using bytes below `byteLimit`
    // only: by the seek table when there is one, otherwise by a byte estimate from the bit rate.
    Result seek(std::int64_t sample, std::int64_t byteLimit);
    // Forgets what was read from `offset` on and reads it from the source again (bytes
    // fetched anew after damage); the next frame is looked for there.
    void rereadFrom(std::int64_t offset);

    const FlacStreamInfo& streamInfo() const { return m_info; }
    // For a stream whose STREAMINFO leaves the total unset: what byte seeks estimate with.
    void assumeTotalSamples(std::int64_t total) { m_assumedTotalSamples = total; }
    const QByteArray& streamInfoBlock() const { return m_streamInfoBlock; }  // for the decoder
    const std::vector<FlacSeekPoint>& seekTable() const { return m_seekTable; }
    std::int64_t firstFrameOffset() const { return m_firstFrameOffset; }
    QString error() const { return m_error; }
    // After Lost: from where the next frame was due to where the search gave up.
    std::pair<std::int64_t, std::int64_t> lostSpan() const { return {m_scanFrom, position()}; }

private:
    Result ensure(std::size_t bytes);  // at least `bytes` buffered from the position, or End
    Result fillMore();
    void reposition(std::int64_t offset);  // within the buffer, or by opening the source anew
    Result fail(const QString& message);
    std::size_t buffered() const { return m_end - m_at; }
    const std::uint8_t* here() const { return m_buffer.data() + m_at; }
    std::int64_t position() const { return m_bufferOffset + std::int64_t(m_at); }
    std::optional<FlacFrameHeader> headerAt(std::size_t index) const;
    std::size_t nextSync(std::size_t from) const;  // the next frame sync code in the buffer
    Result findHeader();
    bool searchedTooFar() const;  // Lost: past any frame's reach from m_scanFrom
    Result endOfStream();  // End, or why the stream ended before its end
    Result frameEnd(const FlacFrameHeader& header, std::size_t* end);
    Result estimateAndLand(std::int64_t sample, std::int64_t byteLimit);

    ByteSource& m_source;
    FlacStreamInfo m_info;
    QByteArray m_streamInfoBlock;
    std::vector<FlacSeekPoint> m_seekTable;
    std::int64_t m_firstFrameOffset = 0;
    bool m_markerSeen = false;
    bool m_metadataDone = false;

    std::vector<std::uint8_t> m_buffer;
    std::size_t m_end = 0;            // bytes held in m_buffer
    std::int64_t m_bufferOffset = 0;  // media offset of m_buffer[0]
    std::size_t m_at = 0;             // read position in m_buffer
    std::size_t m_scanned = 0;        // how far from m_at the search for the next header got
    bool m_sourceEnded = false;
    bool m_numbersAreSamples = false;    // learnt from the first frames of an old-format stream
    std::int64_t m_formatChangeAt = -1;  // first sample in another format, once met
    std::int64_t m_assumedTotalSamples = 0;
    std::int64_t m_scanFrom = 0;   // where nextFrame began to look
    int m_largestBlock = 0;        // of a fixed block size stream, as its frames say
    bool m_needOpen = true;        // the source must first be opened at the buffer's end
    bool m_pastLastFrame = false;  // the last frame was delimited by its CRC: only filler follows
    QString m_error;
};
