#pragma once
// Decodes the frames our FlacReader hands over with libFLAC, the reference
// decoder: every bit depth from 4 to 32, every channel count, the frame's own
// rate and format (which may change mid-stream). The reader keeps its job of
// finding frames; libFLAC is fed one whole frame at a time behind a stream
// header made from the STREAMINFO block. Playback thread only; nothing blocks.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One decoded frame: interleaved samples, right-justified in 32 bits.
struct DecodedBlock {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::int64_t frames = 0;
    std::vector<std::int32_t> samples;  // frames * channels
};

class FlacDecoder {
public:
    FlacDecoder();
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    // Prepares for the stream whose 34-byte STREAMINFO block is given.
    bool open(const QByteArray& streamInfoBlock, QString* error);
    // Decodes one whole frame into `out`, whatever came before it (a seek needs nothing
    // more); false with the reason when it cannot.
    bool decode(const std::uint8_t* frame, std::size_t size, DecodedBlock& out, QString* error);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
