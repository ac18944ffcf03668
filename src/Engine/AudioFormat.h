#pragma once
// PCM as it travels from the decoder to an audio sink: interleaved, little-endian.

#include <QString>

enum class SampleFormat {
    S16,     // 2 bytes a sample
    S24In3,  // 24-bit samples packed in 3 bytes
    S32,     // 4 bytes a sample (24-bit sources carry their value in the top 24 bits)
};

struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    SampleFormat sampleFormat = SampleFormat::S16;

    int bytesPerSample() const {
        return sampleFormat == SampleFormat::S16 ? 2 : sampleFormat == SampleFormat::S24In3 ? 3 : 4;
    }
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    bool operator==(const AudioFormat&) const = default;
    QString describe() const;  // "24-bit 96000 Hz 2 ch"
};
