#include "AccountCommands.h"

#include <QEventLoop>
#include <QTimer>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "Account/RVLoginController.h"
#include "Account/UserManager.h"
#include "App/Wiring/Wiring.h"
#include "CliOptions.h"

namespace {

using Command = CliOptions::Command;
constexpr int kAnswerWaitMs = 15'000;

// From the terminal without echo, else one line of standard input.
QString readPassword() {
    std::string line;
    if (isatty(STDIN_FILENO) == 0) {
        std::getline(std::cin, line);
        return QString::fromStdString(line);
    }
    std::cerr << "password: " << std::flush;
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << std::endl;
    return QString::fromStdString(line);
}

// Runs the event loop until `signal` of the controller, or the time-out; whether it came.
template <typename Signal>
bool waitFor(RVLoginController& login, Signal signal, QEventLoop& loop) {
    bool came = false;
    const auto connection = QObject::connect(&login, signal, &loop, [&] {
        came = true;
        loop.quit();
    });
    QTimer::singleShot(kAnswerWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return came;
}

QString who(rvsync::UserManager& users) {
    return QStringLiteral("%1 (nickname %2, user id %3)")
        .arg(QString::fromStdString(users.name()), QString::fromStdString(users.nickName()),
             QString::fromStdString(users.uid()));
}

int login(const CliOptions& options, Wiring& wiring) {
    RVLoginController& login = wiring.login();
    const QString password = readPassword();
    if (password.isEmpty()) {
        std::cerr << "vesk-cli: 还没有输入密码哦" << std::endl;
        return 2;
    }
    QEventLoop loop;
    QString problem;
    QObject::connect(&login, &RVLoginController::formError, &loop,
                     [&](RVLoginController::Form, const QString& text) {
                         problem = text;
                         loop.quit();
                     });
    login.setVisibleForm(RVLoginController::Form::OwnAccount);
    login.ruvoLoginWithUserInfo(options.account, password);
    if (!waitFor(login, &RVLoginController::signedIn, loop)) {
        std::cerr << "vesk-cli: "
                  << (problem.isEmpty() ? std::string("the service did not answer")
                                        : problem.toStdString())
                  << std::endl;
        return 1;
    }
    waitFor(login, &RVLoginController::passwordSettled, loop);
    std::printf("signed in as %s\n", qPrintable(who(wiring.users())));
    return 0;
}

// Signs the remembered user in again; whether the service took the session.
bool renewSession(RVLoginController& login) {
    QEventLoop loop;
    QObject::connect(&login, &RVLoginController::showWindowRequested, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &login, [&login] { login.autoLogin(); });
    return waitFor(login, &RVLoginController::signedIn, loop);
}

// Signs the remembered user in with the stored session, so that the
// service hears of the sign-out; when it no longer takes the session, the
// sign-out is local only.
int logout(Wiring& wiring) {
    RVLoginController& login = wiring.login();
    rvsync::UserManager& users = wiring.users();
    if (!login.canAutoLogin()) {
        std::printf("nobody is signed in\n");
        return 1;
    }
    const std::optional<rvsync::CUserInfo> remembered = users.recentUser();
    const QString name = QString::fromStdString(
        remembered ? remembered->GetUserName().value_or(std::string()) : std::string());
    const bool renewed = renewSession(login);
    QEventLoop loop;
    if (renewed) {
        QTimer::singleShot(0, &login, [&login] { login.userLogOut(true); });
        waitFor(login, &RVLoginController::signOutSent, loop);
    } else {
        users.stopRecentAutoLogin();  // signed out here only: no longer remembered
    }
    std::printf("signed out %s\n", qPrintable(name));
    return 0;
}

int whoami(Wiring& wiring) {
    RVLoginController& login = wiring.login();
    if (!login.canAutoLogin()) {
        std::printf("nobody is signed in\n");
        return 1;
    }
    if (!renewSession(login)) {
        std::printf("nobody is signed in (the service did not take the remembered session)\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(who(wiring.users())));
    return 0;
}

}  // namespace

namespace AccountCommands {

int run(const CliOptions& options, Wiring& wiring) {
    switch (options.command) {
        case Command::Login:
            return login(options, wiring);
        case Command::Logout:
            return logout(wiring);
        default:
            return whoami(wiring);
    }
}

void signInAgain(Wiring& wiring) {
    // Waited for, so the track cache holds the user's lists before a command
    // uses them, and no late answer reloads them under a running command.
    RVLoginController& login = wiring.login();
    if (login.canAutoLogin()) renewSession(login);
}

}  // namespace AccountCommands
