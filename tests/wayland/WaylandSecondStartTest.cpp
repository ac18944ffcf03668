// The real program under weston: it starts on the Wayland platform, paints
// its first page, and a second start asks it to the front through the
// window's name on the session bus and steps aside.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include "Desktop/SingleInstance.h"
#include "Eventually.h"
#include "Platform/PropertyList.h"
#include "ServiceProcess.h"

// The shared service that the install plist points both hosts at.
ServiceProcess& service();

namespace {

// True while some process owns the window's name on the session bus. value() waits for the bus to
// reply.
bool windowOnBus() {
    return QDBusConnection::sessionBus()
        .interface()
        ->isServiceRegistered(QString::fromLatin1(kWindowServiceName))
        .value();
}

class WaylandProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own plist, data folder and captured audio, so it neither reads nor
        // changes the user's real files.
        const QString plist = m_dir.filePath(QStringLiteral("Install.plist"));
        ASSERT_TRUE(PropertyList::writeFile(
            plist, QVariantMap{{QStringLiteral("veskhost"), service().baseUrl()},
                               {QStringLiteral("loginhost"), service().baseUrl()}}));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("VESK_INSTALL_PLIST"), plist);
        m_environment.insert(QStringLiteral("VESK_DATA_ROOT"),
                             m_dir.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("VESK_AUDIO_SINK"), QStringLiteral("capture"));
        // As a desktop starts it: only the compositor's name, no platform named.
        m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_environment.remove(QStringLiteral("DISPLAY"));
        // When running as root, the web engine's sandbox is switched off.
        if (geteuid() == 0)
            m_environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"),
                                 QStringLiteral("1"));
    }

    // Asks a running window to quit through its MPRIS Quit call, waiting at most 5 s. Each process
    // still running then has 10 s to end before it is killed and reaped, so no program outlives
    // the test.
    void TearDown() override {
        if (windowOnBus())
            QDBusConnection::sessionBus().call(
                QDBusMessage::createMethodCall(QString::fromLatin1(kWindowServiceName),
                                               QStringLiteral("/org/mpris/MediaPlayer2"),
                                               QStringLiteral("org.mpris.MediaPlayer2"),
                                               QStringLiteral("Quit")),
                QDBus::Block, 5000);
        for (QProcess* process : {&m_first, &m_second}) {
            if (process->state() == QProcess::NotRunning) continue;
            if (!eventually([&] { return process->state() == QProcess::NotRunning; }, 10'000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString trace() const { return m_dir.filePath(QStringLiteral("trace")); }

    // Trace lines begin with a mark and a space. The mark must sit at the start of the file or
    // just after a newline, so a mark is not matched inside a longer one. Returns false until the
    // file exists.
    bool traced(const QString& mark) const {
        QFile file(trace());
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QString text = QString::fromUtf8(file.readAll());
        return text.startsWith(mark + u' ') || text.contains(u'\n' + mark + u' ');
    }

    // The password goes in on stdin, and closing the write channel gives the login command end of
    // input. The login must finish with exit code 0 within 20 s.
    void signInWithCli() {
        QProcess login;
        login.setProcessEnvironment(m_environment);
        login.start(QStringLiteral(VESK_CLI_PATH),
                    {QStringLiteral("login"), QStringLiteral("demo"), QStringLiteral("--service"),
                     service().baseUrl(), QStringLiteral("--data"),
                     m_dir.filePath(QStringLiteral("data"))});
        login.write("vesk1234\n");
        login.closeWriteChannel();
        ASSERT_TRUE(login.waitForFinished(20'000));
        ASSERT_EQ(login.exitCode(), 0) << login.readAllStandardError().toStdString();
    }

    // Each process gets its own trace file, so the second start's marks never mix with the
    // first's. The environment is copied when the process starts, so later changes to
    // m_environment do not reach a running one.
    void start(QProcess& process, const QString& traceFile) {
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("VESK_STARTUP_TRACE"), traceFile);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VESK_APP_PATH));
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QProcess m_first;
    QProcess m_second;
};

TEST_F(WaylandProgram, PaintsItsPageAndASecondStartRaisesIt) {
    // A window left on the bus would take the first start's role and spoil the test.
    ASSERT_FALSE(windowOnBus());
    signInWithCli();
    start(m_first, trace());
    // On a timeout the message tells whether the program is still running and shows its error
    // output.
    ASSERT_TRUE(eventually([&] { return traced(QStringLiteral("page-painted")); }, 60'000))
        << "vesk " << (m_first.state() == QProcess::Running ? "runs" : "has ended") << ": "
        << m_first.readAllStandardError().toStdString();
    ASSERT_TRUE(traced(QStringLiteral("window-shown")));
    ASSERT_TRUE(eventually([] { return windowOnBus(); }, 10'000));
    // Absent before the second start, so the later check cannot be met by the first start alone.
    EXPECT_FALSE(traced(QStringLiteral("raise-asked")));

    // As the desktop starts it, with a token to hand over (weston 10 offers
    // no xdg-activation, so the window can only come forward without it).
    m_environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"),
                         QStringLiteral("from-the-launcher"));
    // The second start must exit normally with code 0 within 20 s and say "already running". The
    // first process then traces "raise-asked" while it keeps running and keeps its name on the
    // bus.
    start(m_second, m_dir.filePath(QStringLiteral("second-trace")));
    ASSERT_TRUE(eventually([&] { return m_second.state() == QProcess::NotRunning; }, 20'000));
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(m_second.readAllStandardError())
                    .contains(QStringLiteral("already running")));
    EXPECT_TRUE(eventually([&] { return traced(QStringLiteral("raise-asked")); }, 5000));
    EXPECT_EQ(m_first.state(), QProcess::Running);
    EXPECT_TRUE(windowOnBus());
}

}  // namespace
