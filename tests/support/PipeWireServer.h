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
    // is not installed or does not start here.
    bool start(QString* error);
    void stop();

private:
    bool pactl(const QStringList& arguments, QString* output);

    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
    QProcess m_pipewire;
    QProcess m_sessionManager;
    QProcess m_pulse;
};
