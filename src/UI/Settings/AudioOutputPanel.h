#pragma once
// The settings' audio output: the choice of output (the sound server, its
// sinks, the sound cards' hw: devices for a bit-perfect path) and the signal
// path of what plays: source format -> output format, and whether it reaches
// the device bit for bit, or why not. The device list is gathered off the
// main thread; the path is refreshed while the panel is visible. Main thread.

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "Engine/Output/AudioDevices.h"

class QComboBox;
class QLabel;
class RVPlayer;

class AudioOutputPanel : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        RVPlayer* player = nullptr;
        std::function<QString()> audioOutput;                      // the chosen output
        std::function<QString(const QString&)> setAudioOutput;     // why not, or empty
        std::function<std::vector<AudioDevice>()> listDevices;     // blocks; run off the main thread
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

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void chooseOutput(int index);
    QString outputName(const QString& sinkName) const;
    const AudioDevice* deviceFor(const QString& choice) const;

    Environment m_environment;
    std::vector<AudioDevice> m_devices;
    QTimer m_refresh;
};
