#pragma once
// A private PipeWire with its session manager, its PulseAudio server
// (pipewire-pulse) and a null sink, for the tests of playback through
// PipeWire. Lives in a temporary runtime folder; stop() ends only the
// processes this object started.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PipeWireServer {
public:
    ~PipeWireServer();
    // Also points PULSE_SERVER at it. False, with the reason, when PipeWire
    // is not installed or does not start here. A `dropIn` is read as a file of
    // the user's pipewire.conf.d, e.g. to allow more rates.
    bool start(QString* error, const QString& dropIn = {});
    void stop();

private:
    bool pactl(const QStringList& arguments, QString* output);

    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
    QProcess m_pipewire;
    QProcess m_sessionManager;
    QProcess m_pulse;
};
