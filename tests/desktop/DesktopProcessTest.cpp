// The real programs on the private session bus: one vesk per session (a
// second start raises the first and steps aside), and vesk-cli offering the
// same player controls as the window.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include "Desktop/MprisService.h"
#include "Desktop/SingleInstance.h"
#include "Eventually.h"
#include "Platform/PropertyList.h"
#include "ServiceProcess.h"

// Runs the built vesk and vesk-cli programs as child processes on the session bus, and judges them
// mostly by which bus names they own. SetUp writes an install property list that points both hosts
// at the shared test service. It then builds one environment, and start() hands that environment
// to every child. TearDown asks each registered name to Quit, waits for the children, kills any
// that remain, and expects both names to be free again. Tests change m_environment only before
// they start a program. service() is the running test service whose base URL every program
// receives.
ServiceProcess& service();

namespace {

// The web engine's helper processes that `parent` started (its renderer, and
// zygotes where the sandbox needs them).
int webEngineChildren(qint64 parent) {
    // Counts the processes whose parent pid is `parent` and whose command name starts with
    // QtWebEngine, by reading /proc/<entry>/stat for every directory in /proc. Entries that cannot
    // be opened are skipped, such as non-process directories or processes that ended during the
    // scan.
    int found = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (comm) state ppid ...: the name may hold spaces, the fields after it do not.
        const QString line = QString::fromLocal8Bit(stat.readAll());
        // The +2 skips the closing parenthesis and the space after it, so after[0] is the state
        // and after[1] the parent pid. For example, "123 (QtWebEngineProc) S 100 …" with parent
        // 100 gives after = "S", "100", … and the entry counts.
        const QStringList after = line.mid(line.lastIndexOf(u')') + 2).split(u' ');
        if (after.size() > 1 && after[1].toLongLong() == parent &&
            line.contains(QStringLiteral("(QtWebEngine")))
            ++found;
    }
    return found;
}

class DesktopProcess : public ::testing::Test {
protected:
    // Both veskhost and loginhost point at the test service. Data, audio sink and display platform
    // are redirected so the programs touch only the temporary directory and need no real screen or
    // sound.
    void SetUp() override {
        const QString plist = m_dir.filePath(QStringLiteral("Install.plist"));
        ASSERT_TRUE(PropertyList::writeFile(
            plist, QVariantMap{{QStringLiteral("veskhost"), service().baseUrl()},
                               {QStringLiteral("loginhost"), service().baseUrl()}}));
        // Starts from the system environment, so children inherit the private session bus address
        // set by the test main.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("VESK_INSTALL_PLIST"), plist);
        m_environment.insert(QStringLiteral("VESK_DATA_ROOT"), m_dir.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("VESK_AUDIO_SINK"), QStringLiteral("capture"));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // As root the web engine sandbox is switched off for every test. The root-only test
        // removes this entry again to see how the program copes on its own.
        if (geteuid() == 0) m_environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    }

    void TearDown() override {
        // Quit cleanly, so each program's helpers end with it; kill what stays.
        for (const char* name : {kWindowServiceName, kMprisServiceName}) {
            if (!onBus(name)) continue;
            QDBusConnection::sessionBus().call(
                QDBusMessage::createMethodCall(QString::fromLatin1(name),
                                               QStringLiteral("/org/mpris/MediaPlayer2"),
                                               QStringLiteral("org.mpris.MediaPlayer2"),
                                               QStringLiteral("Quit")),
                QDBus::Block, 5000);
        }
        for (QProcess* process : {&m_first, &m_second}) {
            if (process->state() == QProcess::NotRunning) continue;
            // Each child still running gets up to 10 seconds to exit after Quit. Only then is it
            // killed and reaped.
            if (!eventually([&] { return process->state() == QProcess::NotRunning; }, 10000)) {
                process->kill();
                process->waitForFinished();
            }
        }
        // The next test starts with both names free.
        EXPECT_TRUE(eventually([] { return !playerOnBus() && !windowOnBus(); }, 10000));
    }

    static bool onBus(const char* name) {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(name)).value();
    }
    static bool playerOnBus() { return onBus(kMprisServiceName); }

    // Signs the demo account in with vesk-cli, so the window opens on a page.
    void signInWithCli() {
        // Uses the same data directory as VESK_DATA_ROOT, so a window started afterwards finds the
        // signed-in account. The password goes to standard input, which is then closed so the CLI
        // sees the end of its input. Standard error is shown if the exit code is not zero.
        QProcess login;
        start(login, QStringLiteral(VESK_CLI_PATH),
              {QStringLiteral("login"), QStringLiteral("demo"), QStringLiteral("--service"),
               service().baseUrl(), QStringLiteral("--data"), m_dir.filePath(QStringLiteral("data"))});
        login.write("vesk1234\n");
        login.closeWriteChannel();
        ASSERT_TRUE(login.waitForFinished(20000));
        ASSERT_EQ(login.exitCode(), 0) << login.readAllStandardError().toStdString();
    }
    static bool windowOnBus() { return onBus(kWindowServiceName); }

    // Copies the service's playlist 1002 into the temporary directory and plays it with vesk-cli
    // in m_first. The CLI gets its own cli-data directory, apart from the window's data. It counts
    // as started once the MPRIS name appears within 20 seconds; otherwise the failure reports
    // whether the CLI still runs, with its exit code and standard error.
    void startCliPlaying() {
        QFile album(service().dataDirectory() + QStringLiteral("/data/playlists/1002.txt"));
        ASSERT_TRUE(album.open(QIODevice::ReadOnly));
        const QString list = m_dir.filePath(QStringLiteral("album.txt"));
        QFile copy(list);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(album.readAll());
        copy.close();
        start(m_first, QStringLiteral(VESK_CLI_PATH),
              {QStringLiteral("play"), list, QStringLiteral("--service"), service().baseUrl(),
               QStringLiteral("--data"), m_dir.filePath(QStringLiteral("cli-data")),
               QStringLiteral("--quiet")});
        ASSERT_TRUE(eventually([] { return playerOnBus(); }, 20000))
            << "vesk-cli " << (m_first.state() == QProcess::Running ? "still runs" : "has ended")
            << ", exit " << m_first.exitCode() << ": " << m_first.readAllStandardError().toStdString();
    }

    // Every child gets m_environment as it stands at this moment.
    void start(QProcess& process, const QString& program, const QStringList& arguments = {}) {
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QProcess m_first;
    QProcess m_second;
};

// The first start must own both the player and window names within 30 seconds. The second start
// must end by itself with exit code 0 and say "already running". The first must keep running and
// keep the window name.
TEST_F(DesktopProcess, ASecondStartRaisesTheFirstAndStepsAside) {
    ASSERT_FALSE(playerOnBus());
    start(m_first, QStringLiteral(VESK_APP_PATH));
    ASSERT_TRUE(eventually([] { return playerOnBus() && windowOnBus(); }, 30000))
        << m_first.readAllStandardError().toStdString();

    start(m_second, QStringLiteral(VESK_APP_PATH));
    ASSERT_TRUE(eventually([&] { return m_second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(m_second.readAllStandardError()).contains(QStringLiteral("already running")));
    EXPECT_EQ(m_first.state(), QProcess::Running);
    EXPECT_TRUE(windowOnBus());
}

// Only meaningful as root. Removing the sandbox variable leaves the program to handle the web
// engine's refusal itself. The test then expects web engine children, the window name, a live
// process, and exactly one sandbox warning on standard error.
TEST_F(DesktopProcess, AsRootTheWindowStartsWithItsWebEngine) {
    if (geteuid() != 0) GTEST_SKIP() << "only a process running as root meets the web engine's sandbox refusal";
    m_environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    signInWithCli();  // the renderer starts with the first page, which sign-in opens
    start(m_first, QStringLiteral(VESK_APP_PATH));
    ASSERT_TRUE(eventually([&] { return webEngineChildren(m_first.processId()) > 0; }, 30000))
        << "vesk " << (m_first.state() == QProcess::Running ? "runs" : "has ended") << ": "
        << m_first.readAllStandardError().toStdString();
    ASSERT_TRUE(eventually([] { return windowOnBus(); }, 30000));
    EXPECT_EQ(m_first.state(), QProcess::Running);
    const QString errors = QString::fromLocal8Bit(m_first.readAllStandardError());
    EXPECT_EQ(errors.count(QStringLiteral("without the web engine's sandbox")), 1) << errors.toStdString();
}

// With vesk-cli already holding the MPRIS name, a window started as the second process must still
// get the window name and keep running.
TEST_F(DesktopProcess, APlayingVeskCliDoesNotKeepTheWindowAway) {
    startCliPlaying();
    start(m_second, QStringLiteral(VESK_APP_PATH));
    ASSERT_TRUE(eventually([] { return windowOnBus(); }, 30000))
        << m_second.readAllStandardError().toStdString();
    EXPECT_EQ(m_second.state(), QProcess::Running);
}

TEST_F(DesktopProcess, VeskCliOffersThePlayerOnTheBus) {
    startCliPlaying();
    // Checked before polling because startCliPlaying has already waited for the player name.
    EXPECT_FALSE(windowOnBus());  // only a window takes the window's name
    QProcess status;
    ASSERT_TRUE(eventually(
        [&] {
            // The same QProcess is restarted on every poll until playerctl reports Playing, for at
            // most 20 seconds.
            status.start(QStringLiteral("playerctl"),
                         {QStringLiteral("--player=vesk"), QStringLiteral("status")});
            status.waitForFinished(5000);
            return QString::fromUtf8(status.readAllStandardOutput()).trimmed() == QStringLiteral("Playing");
        },
        20000));
    QProcess quit;
    quit.start(QStringLiteral("playerctl"), {QStringLiteral("--player=vesk"), QStringLiteral("stop")});
    quit.waitForFinished(5000);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kMprisServiceName), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    // NoBlock returns at once; success is judged by the CLI exiting within 10 seconds, not by a
    // reply.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    EXPECT_TRUE(eventually([&] { return m_first.state() == QProcess::NotRunning; }, 10000));
}

}  // namespace
