#pragma once
// A private PulseAudio server with a null sink, for tests that need a real,
// paced audio server. Lives in a temporary runtime folder; stop() ends only
// the server this object started.

#include <QString>
#include <QTemporaryDir>

class PulseServer {
public:
    ~PulseServer();
    bool start(QString* error);  // also points PULSE_SERVER at it
    void stop();

private:
    QTemporaryDir m_runtime;
    qint64 m_pid = 0;
};
