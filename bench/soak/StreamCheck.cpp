/*
 * Matches fed PCM against the joined reference tracks run by run: check() takes what feed() queued
 * under the mutex, extends the current run while bytes agree, and when it breaks looks up the next
 * kProbeBytes in the reference to start a new run, counting a probe found nowhere as damage.
 */
#include "StreamCheck.h"

#include <algorithm>

void StreamCheck::feed(const char* data, qsizetype bytes) {
    std::lock_guard lock(m_mutex);
    m_fed.append(data, bytes);
}

qsizetype StreamCheck::followRun(const QByteArray& bytes, qsizetype at) {
    if (m_runAt < 0) return 0;
    // Bounded by whichever ends first; a run that agrees to the end of the bytes goes on into the
    // next check, one that mismatches or reaches the reference end is closed.
    const qsizetype length = std::min(bytes.size() - at, m_reference.size() - m_runAt);
    const char* from = bytes.constData() + at;
    const qsizetype agreed =
        std::mismatch(from, from + length, m_reference.constData() + m_runAt).first - from;
    m_runAt += agreed;
    if (agreed < length || m_runAt == m_reference.size()) m_runAt = -1;
    return agreed;
}

bool StreamCheck::startRun(const QByteArray& bytes, qsizetype at, qsizetype probeBytes) {
    const QByteArrayView probe(bytes.constData() + at, probeBytes);
    // The first place in the joined reference holding the probe; the probe's bytes are consumed by
    // followRun on the next pass.
    const qsizetype found = m_reference.indexOf(probe);
    if (found < 0) return false;
    m_runAt = found;
    ++m_runs;
    return true;
}

void StreamCheck::check(bool final) {
    QByteArray bytes;
    {
        std::lock_guard lock(m_mutex);
        bytes = m_carry + m_fed;
        m_fed.clear();
    }
    m_carry.clear();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype agreed = followRun(bytes, at);
        at += agreed;
        if (agreed > 0 || at == bytes.size()) continue;
        const qsizetype probeBytes = std::min(kProbeBytes, bytes.size() - at);
        if (probeBytes < kProbeBytes && !final) {
            m_carry = bytes.mid(at);  // probed once more bytes have come
            break;
        }
        if (startRun(bytes, at, probeBytes)) continue;
        m_damagedBytes += probeBytes;
        if (m_damage.size() < 20)
            m_damage << QStringLiteral(
                            "%1 bytes into the stream: no reference track holds the next %2")
                            .arg(m_checked + at)
                            .arg(probeBytes);
        at += probeBytes;  // past the damage, to look again
    }
    // A carried tail is left out until it is checked, so damage offsets stay positions in the
    // whole stream.
    m_checked += at;
}
