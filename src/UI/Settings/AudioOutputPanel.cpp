/*
 * Lets the user pick an audio output and shows whether playback reaches it bit-perfectly. Device
 * lists and sound-server stream facts come from Environment callbacks run on the global thread
 * pool; their results are posted back to the main thread and dropped through a QPointer if the
 * panel is gone. updateSignalPath() is the hub: it runs on show, once a second while visible,
 * after the device list arrives, after a choice, after the fixed-volume toggle and after the first
 * server answer. It reads the player's SignalPath, feeds judgeSignalPath(), and showVerdict()
 * fills the reasons, the advice and the copy button. For outputs through the sound server,
 * m_serverAnswered holds back the verdict until a reading has arrived.
 */
#include "AudioOutputPanel.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include "Playback/RVPlayer.h"

namespace {

// Value labels can be selected with the mouse so formats can be copied.
QLabel* valueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: rgb(220,220,226);"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* nameLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: rgb(140,140,148);"));
    return label;
}

}  // namespace

AudioOutputPanel::AudioOutputPanel(Environment environment, QWidget* parent)
    : QWidget(parent), m_environment(std::move(environment)) {
    // The list starts disabled with a single placeholder entry until setDevices() replaces it.
    comboBoxOutput = new QComboBox(this);
    comboBoxOutput->setMinimumWidth(360);
    comboBoxOutput->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    comboBoxOutput->addItem(tr("正在查找输出设备…"));
    comboBoxOutput->setEnabled(false);
    txtOutputError = new QLabel(this);
    txtOutputError->setStyleSheet(QStringLiteral("color: rgb(230,90,90);"));
    txtOutputError->hide();
    txtSource = valueLabel(this);
    txtOutput = valueLabel(this);
    txtVerdict = new QLabel(this);
    txtReasons = new QLabel(this);
    txtReasons->setWordWrap(true);
    txtReasons->setStyleSheet(QStringLiteral("color: rgb(200,160,90);"));
    txtAdvice = new QLabel(this);
    txtAdvice->setWordWrap(true);
    txtAdvice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    txtAdvice->setStyleSheet(QStringLiteral("color: rgb(220,220,226);"));
    btnCopyDropIn = new QPushButton(tr("复制 PipeWire 配置"), this);
    btnCopyDropIn->hide();
    // Copies m_dropIn as it stands at click time, which the last showVerdict() call set.
    connect(btnCopyDropIn, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_dropIn); });
    btnCheckFixedVolume = new QCheckBox(tr("固定音量（比特完美）"), this);
    btnCheckFixedVolume->setToolTip(tr("播放器音量保持 100%，在功放或 DAC 上调节音量"));
    // updateSignalPath() sets the box back from the player; setChecked() with an unchanged value
    // emits no toggled signal, so this does not loop.
    btnCheckFixedVolume->setChecked(m_environment.player->isVolumeFixed());
    connect(btnCheckFixedVolume, &QCheckBox::toggled, this, [this](bool fixed) {
        m_environment.player->setFixedVolumeSetting(fixed);
        updateSignalPath();
    });

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    QLabel* outputName = nameLabel(tr("输出设备"), this);
    outputName->setBuddy(comboBoxOutput);  // screen readers name the list by it
    grid->addWidget(outputName, 0, 0);
    grid->addWidget(comboBoxOutput, 0, 1, Qt::AlignLeft);
    grid->addWidget(txtOutputError, 1, 1);
    grid->addWidget(nameLabel(tr("信号路径"), this), 2, 0, Qt::AlignTop);
    auto* path = new QVBoxLayout;
    path->setSpacing(4);
    path->addWidget(txtSource);
    path->addWidget(txtOutput);
    path->addWidget(txtVerdict);
    path->addWidget(txtReasons);
    path->addWidget(txtAdvice);
    path->addWidget(btnCopyDropIn, 0, Qt::AlignLeft);
    grid->addLayout(path, 2, 1);
    grid->addWidget(nameLabel(tr("音量"), this), 3, 0);
    grid->addWidget(btnCheckFixedVolume, 3, 1);
    grid->setColumnStretch(1, 1);

    // activated is emitted only for user picks, so setCurrentIndex() while rebuilding the list
    // does not apply an output again.
    connect(comboBoxOutput, &QComboBox::activated, this, &AudioOutputPanel::chooseOutput);
    // The one-second timer runs only between showEvent() and hideEvent().
    m_refresh.setInterval(1000);
    connect(&m_refresh, &QTimer::timeout, this, &AudioOutputPanel::updateSignalPath);
}

void AudioOutputPanel::reloadDevices() {
    // Without a device lister, the list stays disabled on its placeholder.
    if (!m_environment.listDevices) return;
    QPointer<AudioOutputPanel> panel(this);
    // The callback is copied into the task and runs on a pool thread; invokeMethod on the
    // application object with a queued connection brings the result back to the main thread.
    QThreadPool::globalInstance()->start([panel, list = m_environment.listDevices] {
        const std::vector<AudioDevice> devices = list();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [panel, devices] {
                if (panel) panel->setDevices(devices);
            },
            Qt::QueuedConnection);
    });
}

void AudioOutputPanel::setDevices(const std::vector<AudioDevice>& devices) {
    m_devices = devices;
    comboBoxOutput->clear();
    // The chosen output comes from the audioOutput callback, or is empty when there is none.
    const QString chosen = m_environment.audioOutput ? m_environment.audioOutput() : QString();
    bool listed = false;
    for (const AudioDevice& device : m_devices) {
        QString title = device.description;
        // Titles depend on the choice string: exactly "pulse", a "pulse:" prefix or an "alsa:"
        // prefix each get their own label, and anything else shows the bare description.
        if (device.choice == QStringLiteral("pulse")) title = tr("PulseAudio（系统默认输出）");
        else if (device.choice.startsWith(QStringLiteral("pulse:")))
            title = tr("PulseAudio：%1").arg(device.description);
        else if (device.choice.startsWith(QStringLiteral("alsa:")))
            title = tr("ALSA 直通：%1").arg(device.description);
        comboBoxOutput->addItem(title, device.choice);
        listed = listed || device.choice == chosen;
    }
    if (!listed && !chosen.isEmpty())  // a device that is away now stays chosen
        comboBoxOutput->addItem(tr("%1（未找到）").arg(chosen), chosen);
    // findData() gives -1 when nothing carries the chosen value, which happens only when that
    // value is empty, and std::max then shows the first entry.
    comboBoxOutput->setCurrentIndex(std::max(0, comboBoxOutput->findData(chosen)));
    // The list can be used only when a setter for the output exists.
    comboBoxOutput->setEnabled(bool(m_environment.setAudioOutput));
    updateSignalPath();
}

void AudioOutputPanel::chooseOutput(int index) {
    const QString choice = comboBoxOutput->itemData(index).toString();
    // An empty answer means success and hides the error line; any other text is shown beneath the
    // list.
    const QString problem = m_environment.setAudioOutput(choice);
    txtOutputError->setVisible(!problem.isEmpty());
    txtOutputError->setText(problem.isEmpty() ? QString()
                                              : tr("无法使用这个输出：%1").arg(problem));
    updateSignalPath();
}

QString AudioOutputPanel::outputName(const QString& sinkName) const {
    // The server's default output is named by what it is now, e.g. a silent null sink.
    if (sinkName == QStringLiteral("pulse")) {
        // "pulse" is named after the first device flagged as default; when none is flagged, the
        // raw name is returned.
        for (const AudioDevice& device : m_devices)
            if (device.isDefault) return tr("pulse（%1）").arg(device.description);
    }
    return sinkName;
}

void AudioOutputPanel::updateSignalPath() {
    RVPlayer& player = *m_environment.player;
    btnCheckFixedVolume->setChecked(player.isVolumeFixed());
    const SignalPath path = player.signalPath();
    // A sample rate of 0 means nothing is reaching the device; the player's last error then tells
    // failure apart from not having played yet.
    const QString failure = path.source.sampleRate == 0 ? player.lastError() : QString();
    if (path.source.sampleRate == 0) m_serverAnswered = false;  // the next stream is asked afresh
    if (path.source.sampleRate == 0 && failure.isEmpty()) {
        txtSource->setText(tr("源：还没有播放"));
        txtOutput->setText(tr("输出：%1").arg(
            m_environment.audioOutput ? m_environment.audioOutput() : QString()));
        txtVerdict->clear();
        // This empty verdict clears the reasons, the advice and the copy button.
        showVerdict({true, {}, {}, {}, {}});
        return;
    }
    if (!failure.isEmpty()) {
        txtSource->setText(tr("源：没有送到设备"));
        txtOutput->clear();
        txtVerdict->setText(tr("非比特完美"));
        txtVerdict->setStyleSheet(QStringLiteral("color: rgb(230,170,80);"));
        SignalPathFacts facts;
        // The facts carry only the failure, so the verdict explains that alone.
        facts.failure = failure;
        showVerdict(judgeSignalPath(facts));
        return;
    }
    txtSource->setText(tr("源：FLAC %1").arg(path.source.describe()));
    txtOutput->setText(
        tr("输出：%1 → %2").arg(path.output.describe(), outputName(path.sinkName)));
    // The "pulse" prefix covers both "pulse" and "pulse:…" sinks, and both need the server's
    // stream facts.
    const bool throughServer = path.sinkName.startsWith(QStringLiteral("pulse"));
    // Called on each refresh, this re-reads the server about once a second while playing;
    // readServer() returns early while a read is still running.
    if (throughServer) readServer();
    // Until the first answer arrives a waiting line is shown; that answer calls updateSignalPath()
    // again.
    if (throughServer && !m_serverAnswered) {
        txtVerdict->setText(tr("正在向声音服务器确认…"));
        txtVerdict->setStyleSheet(QStringLiteral("color: rgb(140,140,148);"));
        showVerdict({true, {}, {}, {}, {}});
        return;
    }
    const SignalPathVerdict verdict =
        judgeSignalPath({path.source, path.output, path.sinkName, player.volume(), m_server, {}});
    txtVerdict->setText(verdict.bitPerfect ? tr("比特完美：声音原样送到设备")
                                           : tr("非比特完美"));
    txtVerdict->setStyleSheet(verdict.bitPerfect ? QStringLiteral("color: rgb(110,200,130);")
                                                 : QStringLiteral("color: rgb(230,170,80);"));
    showVerdict(verdict);
}

void AudioOutputPanel::showVerdict(const SignalPathVerdict& verdict) {
    // One reason per line.
    txtReasons->setText(verdict.reasons.join(u'\n'));
    QString advice = verdict.advice;
    // When a configuration snippet is offered, the advice gains a line naming the path to save it
    // under, and the button copies the snippet.
    if (!verdict.dropIn.isEmpty())
        advice += u'\n' + tr("复制下面的配置保存为 %1，然后重启声音服务器"
                              "（systemctl --user restart pipewire pipewire-pulse）")
                               .arg(verdict.dropInPath);
    txtAdvice->setText(advice);
    txtAdvice->setVisible(!advice.isEmpty());
    m_dropIn = verdict.dropIn;
    btnCopyDropIn->setVisible(!m_dropIn.isEmpty());
}

void AudioOutputPanel::readServer() {
    // At most one read runs at a time.
    if (m_readingServer || !m_environment.readServerStream) return;
    m_readingServer = true;
    QPointer<AudioOutputPanel> panel(this);
    QThreadPool::globalInstance()->start([panel, read = m_environment.readServerStream] {
        const ServerStreamFacts facts = read();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [panel, facts] {
                if (!panel) return;
                panel->m_readingServer = false;
                panel->m_server = facts;
                // Only the first answer forces a redraw; later answers just replace m_server,
                // which the next timer tick picks up.
                const bool first = !panel->m_serverAnswered;
                panel->m_serverAnswered = true;
                if (first) panel->updateSignalPath();
            },
            Qt::QueuedConnection);
    });
}

void AudioOutputPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reloadDevices();  // a sound card plugged in since shows up
    // Paints at once rather than waiting a second for the first tick.
    updateSignalPath();
    m_refresh.start();
}

void AudioOutputPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Polling stops, though a read already running still lands and stores its facts.
    m_refresh.stop();
}
