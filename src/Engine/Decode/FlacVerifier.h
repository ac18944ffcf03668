#pragma once
// Proves a whole FLAC file: decodes every frame and compares the MD5 of the
// decoded signal with STREAMINFO's; a file whose STREAMINFO has no MD5 (all
// zeros) is proven frame by frame (every frame's CRC passes and decodes).
// Any thread; blocks while it reads and decodes the file; owns nothing after it returns.

#include <QByteArray>
#include <QString>

#include <cstdint>

struct FlacProof {
    enum class Verdict { Proven, Damaged, Unreadable };
    Verdict verdict = Verdict::Unreadable;
    QString checked;  // what was checked, e.g. "the MD5 of the decoded signal matches STREAMINFO" / "every frame's CRC (STREAMINFO has no MD5)"
    QString problem;  // why it is damaged or unreadable; empty when proven
    std::int64_t samples = 0;  // decoded per channel
};

FlacProof verifyFlacFile(const QString& path);
// The same for bytes already in memory.
FlacProof verifyFlacBytes(const QByteArray& bytes);
