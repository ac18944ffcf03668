#pragma once
// Decodes a FLAC file with FFmpeg and hashes its PCM the way STREAMINFO
// does (little-endian, 2 bytes per 16-bit sample, 3 per 24-bit sample).

#include <QByteArray>
#include <QString>

#include <optional>

struct FlacProbe {
    QByteArray pcmMd5;
    QByteArray streamInfoMd5;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 frames = 0;
    bool hasSeekTable = false;
};

// With `keepPcm`, `pcm` holds the whole decoded PCM in the same layout.
std::optional<FlacProbe> probeFlac(const QString& path, QByteArray* pcm = nullptr);
