// The engine's FLAC reader and libFLAC's decoder over any bytes: the metadata,
// every frame with its checksum, each intact frame decoded, then a seek.

#include <cstring>

#include "Engine/Decode/FlacDecoder.h"
#include "Engine/Flac/FlacReader.h"
#include "Engine/Source/ByteSource.h"
#include "FuzzSupport.h"

namespace {

// Serves the fuzz input in place without copying it, so the data must outlive the reader.
class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::int64_t openAt(std::int64_t offset) override {
        // An offset equal to the size is accepted and leaves reads returning 0.
        if (offset < 0 || std::size_t(offset) > m_size) return kFailed;
        m_at = std::size_t(offset);
        return 0;
    }
    std::int64_t read(std::uint8_t* into, std::int64_t capacity) override {
        // Small pieces, as a network hands them over.
        const std::size_t count =
            std::min({std::size_t(capacity), m_size - m_at, std::size_t(1500)});
        std::memcpy(into, m_data + m_at, count);
        m_at += count;
        return std::int64_t(count);
    }
    std::int64_t size() const override { return std::int64_t(m_size); }
    QString error() const override { return {}; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Bounds the work per input.
constexpr int kMostFrames = 2000;

void readFrames(FlacReader& reader, FlacDecoder* decoder, int frames) {
    FlacFrame frame;
    DecodedBlock block;
    QString error;
    for (int i = 0; i < frames && reader.nextFrame(frame) == FlacReader::Result::Ok; ++i) {
        FUZZ_CHECK(frame.size > 0 && frame.blockSize > 0);
        FUZZ_CHECK(frame.firstSample >= 0);
        // Every frame's fields are checked. Decoding happens only with an open decoder and an
        // intact frame.
        if (decoder == nullptr || !frame.intact()) continue;
        // A decode failure is allowed; only blocks that decode are checked.
        if (!decoder->decode(frame.data, frame.size, block, &error)) continue;
        FUZZ_CHECK(block.channels > 0 && block.frames > 0);
        // For example, 4096 frames in stereo must give 8192 samples.
        FUZZ_CHECK(block.samples.size() == std::size_t(block.frames * block.channels));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemorySource source(data, size);
    FlacReader reader(source);
    // Inputs whose metadata does not read end here.
    if (reader.readMetadata() != FlacReader::Result::Ok) return 0;
    const FlacStreamInfo& info = reader.streamInfo();
    FUZZ_CHECK(info.channels >= 1 && info.channels <= 8);
    FUZZ_CHECK(info.bitsPerSample >= 4 && info.bitsPerSample <= 32);
    FlacDecoder decoder;
    QString error;
    // If the decoder refuses the STREAMINFO block, frames are still read but not decoded.
    const bool decoding = decoder.open(reader.streamInfoBlock(), &error);
    readFrames(reader, decoding ? &decoder : nullptr, kMostFrames);
    // A seek into the middle of what the stream claims, then on from there.
    const std::int64_t total = info.totalSamples > 0 ? info.totalSamples : 1 << 20;
    // The input size is passed as the stream's byte length.
    if (reader.seek(total / 2, std::int64_t(size)) == FlacReader::Result::Ok)
        readFrames(reader, decoding ? &decoder : nullptr, 8);
    return 0;
}
