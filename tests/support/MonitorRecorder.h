#pragma once
// Records what a sound server's sink really plays, from its monitor, in a
// given format (parec, with PULSE_SERVER as set), and finds a track's PCM in
// the recording sample for sample. Test thread; stop() ends only the
// recorder this object started.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include "Engine/AudioFormat.h"

class MonitorRecorder {
public:
    ~MonitorRecorder();
    bool start(const QString& monitor, const AudioFormat& format, QString* error);
    QByteArray stop();             // what was recorded, raw interleaved little-endian
    const QByteArray& recorded();  // so far; grows while the event loop runs

private:
    QProcess m_process;
    QByteArray m_recorded;
};

// How many frames of `recorded`, from where they first match `pcm` up to the
// end of `pcm`, equal the PCM exactly; 0 when the recording holds no run of
// it at all or differs anywhere in that span. Leading silence is skipped.
qint64 framesFoundExactly(const QByteArray& pcm, const QByteArray& recorded, int frameBytes);
