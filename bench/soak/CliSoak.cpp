/*
 * Runs vesk-cli as a listener for the whole soak: start() signs in, launches play into a capture
 * file and starts a timer typing a command every five seconds; finish() stops the timer, sends
 * "q", waits for the exit and runs the capture file through a StreamCheck. m_sent, bumped on each
 * tick, indexes the command cycle and is the reported count. The destructor kills a play process
 * that is still running.
 */
#include "CliSoak.h"

#include <QDir>
#include <QFile>

#include <sys/prctl.h>

#include <csignal>

#include "StreamCheck.h"

namespace {

constexpr int kCommandEveryMs = 5'000;
// 8 << 20 is 8,388,608 bytes, the most read from the capture file at a time.
constexpr qint64 kReadChunk = 8 << 20;
// Cycled by m_sent, so the six commands make one round every 30 seconds at the five-second
// spacing.
const QStringList kCommands = {QStringLiteral("n"), QStringLiteral("s 1"), QStringLiteral("p"),
                               QStringLiteral("p"), QStringLiteral("m 2"), QStringLiteral("m 1")};

}  // namespace

CliSoak::CliSoak(QString serviceUrl, QString folder, QString albumList)
    : m_serviceUrl(std::move(serviceUrl)),
      m_folder(std::move(folder)),
      m_albumList(std::move(albumList)) {
    connect(&m_commands, &QTimer::timeout, this, [this] { sendNext(); });
}

CliSoak::~CliSoak() {
    if (m_play.state() != QProcess::NotRunning) {
        m_play.kill();
        m_play.waitForFinished(5'000);
    }
}

QStringList CliSoak::common() const {
    return {QStringLiteral("--service"), m_serviceUrl, QStringLiteral("--data"),
            m_folder + QStringLiteral("/data")};
}

// error must be non-null; it is written on both failure paths.
bool CliSoak::start(QString* error) {
    QDir().mkpath(m_folder);
    QProcess login;
    login.start(QStringLiteral(VESK_CLI_PATH),
                QStringList{QStringLiteral("login"), QStringLiteral("demo")} + common());
    // Closing stdin after the password gives the login command end of input.
    login.write("vesk1234\n");
    login.closeWriteChannel();
    if (!login.waitForFinished(60'000) || login.exitCode() != 0) {
        *error = QStringLiteral("vesk-cli login: ") +
                 QString::fromLocal8Bit(login.readAllStandardError());
        return false;
    }
    // vesk-cli's errors reach this process's stderr; its stdout is discarded.
    m_play.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_play.setStandardOutputFile(QProcess::nullDevice());
    // Should the soak itself crash, vesk-cli must not play on for ever.
    m_play.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_play.start(QStringLiteral(VESK_CLI_PATH),
                 QStringList{QStringLiteral("play"), m_albumList, QStringLiteral("--mode"),
                             QStringLiteral("1"), QStringLiteral("--sink"),
                             QStringLiteral("capture:") + m_folder + QStringLiteral("/sound.pcm"),
                             QStringLiteral("--quiet")} +
                     common());
    if (!m_play.waitForStarted(10'000)) {
        *error = m_play.errorString();
        return false;
    }
    // The timer starts only once play has started, so no command is written before.
    m_commands.start(kCommandEveryMs);
    return true;
}

void CliSoak::sendNext() {
    // With m_sent at 7, 7 % 6 is 1 and "s 1" is sent.
    m_play.write((kCommands[m_sent % kCommands.size()] + u'\n').toUtf8());
    ++m_sent;
}

CliSoak::Outcome CliSoak::finish(StreamCheck& check) {
    Outcome outcome;
    outcome.commandsSent = m_sent;
    m_commands.stop();
    // Checked before "q" is written, so an early exit is reported even if the later wait then
    // succeeds.
    if (m_play.state() == QProcess::NotRunning)
        outcome.failures
            << QStringLiteral("vesk-cli stopped during the soak (exit %1)").arg(m_play.exitCode());
    m_play.write("q\n");
    if (!m_play.waitForFinished(30'000)) {
        outcome.failures << QStringLiteral("vesk-cli did not quit within 30 s of \"q\"");
        m_play.kill();
        m_play.waitForFinished(5'000);
    } else if (m_play.exitStatus() != QProcess::NormalExit || m_play.exitCode() != 0) {
        outcome.failures
            << QStringLiteral("vesk-cli ended with exit code %1").arg(m_play.exitCode());
    }
    QFile sound(m_folder + QStringLiteral("/sound.pcm"));
    if (!sound.open(QIODevice::ReadOnly)) {
        outcome.failures << QStringLiteral("vesk-cli left no capture file");
        return outcome;
    }
    // The file is fed in chunks with check() after each, and check(true) once after the last.
    while (!sound.atEnd()) {
        const QByteArray chunk = sound.read(kReadChunk);
        check.feed(chunk.constData(), chunk.size());
        check.check();
    }
    check.check(true);
    if (check.damagedBytes() > 0)
        outcome.failures << QStringLiteral("vesk-cli's sound was damaged in %1 bytes: %2")
                                .arg(check.damagedBytes())
                                .arg(check.damage().join(QStringLiteral("; ")));
    if (check.bytesChecked() == 0) outcome.failures << QStringLiteral("vesk-cli played nothing");
    return outcome;
}
