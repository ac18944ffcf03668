#pragma once
// Whether a stream of sound is bit-exact: every byte that reached the sink
// must lie in a run copied unchanged from one of the reference tracks (the
// decoded FLAC files). A run starts where playback started, seeked or moved
// on to another track and goes on for as long as the bytes agree; a byte no
// run of at least kProbeBytes explains is damage. Fed from the playback thread,
// checked on the main thread; feeding only copies, the checking is done by
// check().

#include <QByteArray>
#include <QStringList>

#include <mutex>

class StreamCheck {
public:
    // A track the stream may hold, in FlacProbe's layout (little-endian,
    // 2 bytes a 16-bit sample, 3 a 24-bit one). Before the first feed.
    void addReference(const QByteArray& pcm) { m_reference += pcm; }

    // Any thread.
    void feed(const char* data, qsizetype bytes);

    // Checks what was fed since the last call; main thread. `final`: the
    // stream has ended, so a tail shorter than a probe is checked as it is.
    void check(bool final = false);

    qint64 bytesChecked() const { return m_checked; }
    int runs() const { return m_runs; }
    qint64 damagedBytes() const { return m_damagedBytes; }
    QStringList damage() const { return m_damage; }  // the first few places

    static constexpr qsizetype kProbeBytes = 48;  // whole frames of any layout (2, 4, 6 bytes)

private:
    // Extends the current run over `bytes` from `at`; answers how far it agreed.
    qsizetype followRun(const QByteArray& bytes, qsizetype at);
    bool startRun(const QByteArray& bytes, qsizetype at, qsizetype probeBytes);

    QByteArray m_reference;  // all tracks joined
    std::mutex m_mutex;
    QByteArray m_fed;        // not yet checked
    QByteArray m_carry;      // a tail too short to probe, kept for the next check
    qsizetype m_runAt = -1;  // where in the reference the current run goes on; -1: none
    qint64 m_checked = 0;
    int m_runs = 0;
    qint64 m_damagedBytes = 0;
    QStringList m_damage;
};
