/*
 * Records a sink's monitor by running parec as a child process that writes raw PCM to its standard
 * output, and compares such recordings with a track's PCM. start launches parec and waits for its
 * first bytes. recorded() appends whatever parec has written since the last call to m_recorded.
 * stop() ends the process and returns everything gathered, clearing m_recorded. framesFoundExactly
 * anchors 256 frames found after the leading zero bytes and checks the rest byte for byte.
 */
#include "MonitorRecorder.h"

#include <utility>

MonitorRecorder::~MonitorRecorder() {
    stop();
}

bool MonitorRecorder::start(const QString& monitor, const AudioFormat& format, QString* error) {
    // S16 maps to s16le and S24In3 to s24le; every other sample format is recorded as s32le.
    const QString sampleFormat = format.sampleFormat == SampleFormat::S16      ? QStringLiteral("s16le")
                                 : format.sampleFormat == SampleFormat::S24In3 ? QStringLiteral("s24le")
                                                                               : QStringLiteral("s32le");
    m_process.start(QStringLiteral("parec"),
                    {QStringLiteral("--raw"), QStringLiteral("--device=") + monitor,
                     QStringLiteral("--format=") + sampleFormat,
                     QStringLiteral("--rate=%1").arg(format.sampleRate),
                     QStringLiteral("--channels=%1").arg(format.channels)});
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("parec did not start: ") + m_process.errorString();
        return false;
    }
    // Started is not yet recording: under load parec connects late and the first
    // periods played would be missed. The running sink's monitor hands on silence
    // once the capture is connected.
    if (m_process.waitForReadyRead(10000)) return true;
    *error = QStringLiteral("parec recorded nothing from ") + monitor;
    return false;
}

QByteArray MonitorRecorder::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // std::exchange empties m_recorded, so a second stop() does not return the same bytes again.
    return std::exchange(m_recorded, {}) + m_process.readAllStandardOutput();
}

const QByteArray& MonitorRecorder::recorded() {
    m_recorded += m_process.readAllStandardOutput();
    return m_recorded;
}

qint64 framesFoundExactly(const QByteArray& pcm, const QByteArray& recorded, int frameBytes) {
    constexpr qsizetype kAnchorFrames = 256;
    qsizetype from = 0;
    while (from < recorded.size() && recorded[from] == 0) ++from;
    // Rounds down to a frame start: with 4-byte frames and 7 leading zero bytes, from goes from 7
    // to 4, so a frame whose first bytes are zero is not cut.
    from -= from % frameBytes;
    const qsizetype anchorBytes = kAnchorFrames * frameBytes;
    // Fewer than 256 frames after the silence cannot anchor a match, so the result is 0.
    if (recorded.size() - from < anchorBytes) return 0;
    const qsizetype at = pcm.indexOf(QByteArrayView(recorded).sliced(from, anchorBytes));
    // A match at an offset that is not a multiple of frameBytes would compare unaligned samples,
    // so it counts as no match.
    if (at < 0 || at % frameBytes != 0) return 0;
    // Compares up to the end of whichever runs out first: pcm of 1000 bytes matched at 400 and 900
    // recorded bytes from 100 give a span of 600, which is 150 four-byte frames.
    const qsizetype span = std::min(pcm.size() - at, recorded.size() - from);
    if (QByteArrayView(pcm).sliced(at, span) != QByteArrayView(recorded).sliced(from, span)) return 0;
    return span / frameBytes;
}
