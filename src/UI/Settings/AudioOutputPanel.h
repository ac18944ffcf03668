#pragma once
// The settings' audio output: the choice of output (the sound server, its
// sinks, the sound cards' hw: devices for a bit-perfect path) and the signal
// path of what plays: source format -> output format, and whether it reaches
// the device bit for bit, or why not and what to change (with a PipeWire
// configuration to copy when its allowed rates lack the track's); and the
// fixed-volume choice. The device list and what the sound server runs for our
// stream are read off the main thread; the path is refreshed while the panel
// is visible. Main thread.

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "Engine/Output/AudioDevices.h"
#include "Engine/Output/SignalPathVerdict.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class RVPlayer;

class AudioOutputPanel : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        RVPlayer* player = nullptr;
        std::function<QString()> audioOutput;                      // the chosen output
        std::function<QString(const QString&)> setAudioOutput;     // why not, or empty
        std::function<std::vector<AudioDevice>()> listDevices;     // blocks; run off the main thread
        std::function<ServerStreamFacts()> readServerStream;       // blocks; run off the main thread
    };

    explicit AudioOutputPanel(Environment environment, QWidget* parent = nullptr);

    // Asks for the devices again (the list fills in when they are known).
    void reloadDevices();
    // Shows the devices found (also called by reloadDevices' worker on the main thread).
    void setDevices(const std::vector<AudioDevice>& devices);
    void updateSignalPath();

    QComboBox* comboBoxOutput;
    QLabel* txtSource;
    QLabel* txtOutput;
    QLabel* txtVerdict;
    QLabel* txtReasons;
    QLabel* txtOutputError;
    QLabel* txtAdvice;
    QPushButton* btnCopyDropIn;  // copies the PipeWire configuration of the advice
    QCheckBox* btnCheckFixedVolume;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void chooseOutput(int index);
    QString outputName(const QString& sinkName) const;
    void readServer();
    void showVerdict(const SignalPathVerdict& verdict);

    Environment m_environment;
    std::vector<AudioDevice> m_devices;
    ServerStreamFacts m_server;      // the last answer of the sound server
    bool m_serverAnswered = false;   // for what plays now
    bool m_readingServer = false;
    QString m_dropIn;
    QTimer m_refresh;
};
