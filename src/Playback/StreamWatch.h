#pragma once
// Watches the track being streamed twice a second and tells what the
// listener should see: the real current transfer rate (0 when nothing
// comes), and whether playback is waiting for bytes: buffering on a slow
// link, or reconnecting while an outage is ridden out, with how long it has
// waited. The player controller owns it and hands it what it reads.
// Main thread only.

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

#include "Platform/Observable.h"

class StreamWatch : public QObject {
    Q_OBJECT

public:
    enum class Waiting { No, Buffering, Reconnecting };

    struct Readings {
        std::function<quint64()> bytesPresent;  // of the play file, from its start
        std::function<bool()> transferring;     // a transfer is running or resuming
        std::function<bool()> recovering;       // the transfer was cut and is being resumed
        std::function<bool()> playing;          // the player means to be heard
        std::function<double()> positionSeconds;
        std::function<double()> bufferedSeconds;  // audio on disk from the track's start
    };

    explicit StreamWatch(Readings readings, QObject* parent = nullptr);

    // From a new track on; stop() when nothing is streamed any more.
    void start();
    void stop();

    Observable<QString> speed{QStringLiteral("0KB/s")};
    Observable<Waiting> waiting{Waiting::No};
    Observable<qint64> waitedSeconds{0};

    // "1.50MB/s", "800.00KB/s", "0KB/s": decimal units, as the control bar shows them.
    static QString rateText(double bytesPerSecond);

private:
    void tick();
    void setWaiting(Waiting now);

    struct Sample {
        qint64 atMs;
        quint64 bytes;
    };
    Readings m_readings;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::deque<Sample> m_samples;
    double m_lastPosition = -1;
    QElapsedTimer m_stillSince;  // the position has not moved since
    QElapsedTimer m_waitingSince;
};
