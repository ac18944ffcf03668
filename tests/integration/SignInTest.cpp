// Sign-in, session and registration through the client's own flows, against
// the stand-in service.

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "Account/DeviceFields.h"
#include "Account/RVLoginController.h"
#include "Account/RegistrationFlow.h"
#include "Account/SessionToken.h"
#include "Account/UserManager.h"
#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Core/Common/ProtocolKeys.h"
#include "Core/DataBase/RVDBService/LocalStore.h"
#include "Core/DataBase/RVDBService/RVDBUserService.h"
#include "Downloads/RVDownloadManager.h"
#include "MemoryKeyring.h"
#include "Platform/NotificationCenter.h"
#include "ScriptedAlerts.h"
#include "ServiceConfig.h"
#include "ServiceTest.h"
#include "Strings/Additions.h"
#include "Strings/Code.h"

namespace {

using Form = RVLoginController::Form;

// The temporary folder, preferences, memory keyring and scripted alerts outlive each Wiring. A
// call to makeClient therefore acts like the next start of the app on the same stored data. The
// fixture counts RVLoginStateChangeNotification posts for the current start.
class ClientSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        m_prefs = std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.conf")));
        // The observer stays registered for the fixture's lifetime through m_token.
        m_token = NotificationCenter::defaultCenter().addObserver(
            RVLoginStateChangeNotification, [this](const QVariantMap&) { ++m_stateChanges; });
    }
    // The wiring holds pointers to m_keyring and m_alerts, so it is released first.
    void TearDown() override { m_wiring.reset(); }

    void makeClient(const QString& serviceUrl = service().baseUrl()) {
        // The old wiring is destroyed before the new one is built, so two clients never share the
        // store at once.
        m_wiring.reset();
        Wiring::Options options = optionsForService(m_dir.path(), serviceUrl, m_prefs);
        options.keyring = &m_keyring;
        options.alerts = &m_alerts;
        // A short validation interval lets the forced-sign-out test see the other device's sign-in
        // within its 5 s wait.
        options.sessionValidationMs = 200;
        m_wiring = std::make_unique<Wiring>(std::move(options));
        // Reset so that each start's count includes only its own notifications.
        m_stateChanges = 0;
    }

    RVLoginController& login() { return m_wiring->login(); }
    rvsync::UserManager& users() { return m_wiring->users(); }

    // Signs in with the own-account form showing; the form's error, if any.
    std::optional<QString> signInWith(const QString& name, const QString& password) {
        QSignalSpy signedIn(&login(), &RVLoginController::signedIn);
        QSignalSpy failed(&login(), &RVLoginController::formError);
        // With the own-account form visible, failures arrive as formError instead of an alert, as
        // the next test shows with Form::None.
        login().setVisibleForm(Form::OwnAccount);
        login().ruvoLoginWithUserInfo(name, password);
        if (!waitUntil([&] { return !signedIn.isEmpty() || !failed.isEmpty(); }, 10'000))
            return QStringLiteral("no answer");
        // Argument 1 of formError is the message text.
        if (!failed.isEmpty()) return failed.first().at(1).toString();
        return std::nullopt;
    }

    // The user's row as the table holds it (uid, sid, name, pwd in base64).
    rvsync::CUserInfo storedRow() {
        rvsync::CUserInfo row;
        // The table keys rows by the base64 of the uid, so the lookup key is encoded the same way.
        row.SetUserUid(rvsync::syncBase64(users().uid()));
        m_wiring->store().users().getUserInfoByUid(row);
        return row;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Preferences> m_prefs;
    MemoryKeyring m_keyring;
    ScriptedAlerts m_alerts;
    std::unique_ptr<Wiring> m_wiring;
    NotificationCenter::Token m_token;
    int m_stateChanges = 0;
};

}  // namespace

TEST_F(ClientSignIn, OwnAccountSignsInKeepsThePasswordInTheKeyringOnlyAndValidates) {
    makeClient();
    ASSERT_EQ(signInWith(QStringLiteral("demo"), QStringLiteral("vesk1234")), std::nullopt);
    EXPECT_EQ(users().loginState(), 1);
    EXPECT_EQ(users().name(), "demo");
    EXPECT_EQ(users().nickName(), "Demo Listener");
    EXPECT_TRUE(isValidUserId(QString::fromStdString(users().uid())));
    EXPECT_EQ(m_stateChanges, 1);
    EXPECT_TRUE(login().isValidating());
    EXPECT_EQ(
        m_keyring.secrets.value(QStringLiteral("user-") + QString::fromStdString(users().uid())),
        QStringLiteral("vesk1234"));
    const rvsync::CUserInfo row = storedRow();
    ASSERT_TRUE(row.GetUserSid());
    // value_or("?") makes an undecodable column fail the check instead of passing as empty.
    EXPECT_EQ(rvsync::syncBase64Decoded(row.GetUserPwd().value_or(std::string())).value_or("?"),
              "");
    EXPECT_EQ(row.GetUserAutoLogin(), 1);

    // Twice in a row: the record is replaced, one notification each.
    ASSERT_EQ(signInWith(QStringLiteral("demo"), QStringLiteral("vesk1234")), std::nullopt);
    // A second sign-in replaces the record and posts exactly one more notification.
    EXPECT_EQ(m_stateChanges, 2);
}

TEST_F(ClientSignIn, FailuresGoToTheVisibleFormOrTheAlert) {
    makeClient();
    const auto wrong = signInWith(QStringLiteral("demo"), QStringLiteral("nope"));
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong->isEmpty());
    // A wrong password must surface the service's own message, not the client's fixed failure
    // text.
    EXPECT_NE(*wrong, QStringLiteral("Ruvo登录失败,请稍后再试"));  // the service's own words
    EXPECT_EQ(users().loginState(), 0);

    // Port 1 refuses connections, so sign-in fails without an answer and the fixed failure text
    // appears on the form.
    makeClient(QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_EQ(signInWith(QStringLiteral("demo"), QStringLiteral("vesk1234")),
              QStringLiteral("Ruvo登录失败,请稍后再试"));

    QSignalSpy shown(&login(), &RVLoginController::showWindowRequested);
    // With no form showing, the same failure goes to a single alert and asks for the window to be
    // shown.
    login().setVisibleForm(Form::None);
    login().ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 10'000));
    ASSERT_EQ(m_alerts.asked.size(), 1);
    EXPECT_EQ(m_alerts.asked[0].message, QStringLiteral("登陆失败"));
    EXPECT_EQ(m_alerts.asked[0].informativeText, QStringLiteral("登陆失败，请手动登陆。"));
    EXPECT_EQ(m_alerts.asked[0].buttons, QStringList{QStringLiteral("我知道了")});
}

TEST_F(ClientSignIn, AutomaticSignInUsesTheKeyringOrTheSessionAlone) {
    makeClient();
    ASSERT_EQ(signInWith(QStringLiteral("demo"), QStringLiteral("vesk1234")), std::nullopt);
    const std::string sid = users().sid();

    makeClient();  // the next start
    ASSERT_TRUE(login().canAutoLogin());
    QSignalSpy signedIn(&login(), &RVLoginController::signedIn);
    login().autoLogin();
    ASSERT_TRUE(waitUntil([&] { return !signedIn.isEmpty(); }, 10'000));
    EXPECT_EQ(users().name(), "demo");
    // Automatic sign-in through the keyring keeps the same session instead of opening a new one.
    EXPECT_EQ(users().sid(), sid);  // the session goes on

    // No keyring: told once (and not at the next start), the session alone signs in.
    m_keyring.available = false;
    makeClient();
    QSignalSpy notRemembered(&login(), &RVLoginController::passwordNotRemembered);
    QSignalSpy again(&login(), &RVLoginController::signedIn);
    login().autoLogin();
    ASSERT_TRUE(waitUntil([&] { return !again.isEmpty(); }, 10'000));
    // Without a keyring, sign-in proceeds on the stored session alone and says once that the
    // password was not remembered.
    EXPECT_EQ(notRemembered.size(), 1);
    EXPECT_EQ(m_alerts.asked.size(), 1);
    makeClient();
    QSignalSpy third(&login(), &RVLoginController::signedIn);
    login().autoLogin();
    ASSERT_TRUE(waitUntil([&] { return !third.isEmpty(); }, 10'000));
    // m_alerts persists across makeClient, so a count still at 1 means the following start raised
    // no second alert.
    EXPECT_EQ(m_alerts.asked.size(), 1);

    // Without the stored password, a session the service dropped cannot come back.
    m_prefs->setValue(QStringLiteral("AutoLogin"), false);
    makeClient();
    // With the AutoLogin preference off, no stored session or password is offered for automatic
    // sign-in.
    EXPECT_FALSE(login().canAutoLogin());
}

TEST_F(ClientSignIn, AnAutomaticSignInSignsInOnlyWhenTheServiceAccepts) {
    makeClient();
    ASSERT_EQ(signInWith(QStringLiteral("demo"), QStringLiteral("vesk1234")), std::nullopt);
    struct Case {
        const char* what;
        QJsonObject fault;
    };
    const Case cases[] = {
        {"the request fails", {{"path", "US_NEW/ruvo/login_rv"}, {"status", 503}}},
        {"the answer is no acceptance", {{"path", "US_NEW/ruvo/login_rv"}, {"malformed", "json"}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The destructor runs on any exit from the loop body, including an ASSERT's early return,
        // so each case's fault never reaches the next one.
        struct Cleanup {
            ~Cleanup() { clearFaults(); }
        } cleanup;
        addFault(c.fault);
        makeClient();  // the next start
        ASSERT_TRUE(login().canAutoLogin());
        QSignalSpy shown(&login(), &RVLoginController::showWindowRequested);
        login().autoLogin();
        // autoLogin only sends the request; the state stays 0 until an answer arrives.
        EXPECT_EQ(users().loginState(), 0);  // asked, not yet answered
        ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 10'000));
        EXPECT_EQ(users().loginState(), 0);
        // After a refused automatic sign-in, uid and sid fall back to "0", so the store is no
        // longer scoped to that user.
        EXPECT_EQ(users().uid(), "0");  // the store is no longer scoped to that user
        EXPECT_EQ(users().sid(), "0");
        EXPECT_EQ(m_stateChanges, 0);
        EXPECT_FALSE(login().isValidating());
    }
    // Accepted again at the following start.
    makeClient();
    QSignalSpy signedIn(&login(), &RVLoginController::signedIn);
    login().autoLogin();
    ASSERT_TRUE(waitUntil([&] { return !signedIn.isEmpty(); }, 10'000));
    EXPECT_EQ(users().loginState(), 1);
    EXPECT_EQ(users().name(), "demo");

    // A session the service no longer takes is given up here only (vesk-cli logout).
    EXPECT_TRUE(users().stopRecentAutoLogin());
    makeClient();
    EXPECT_FALSE(login().canAutoLogin());
}

TEST_F(ClientSignIn, ASecondSignInElsewhereForcesThisOneOut) {
    makeClient();
    ASSERT_EQ(signInWith(QStringLiteral("demo"), QStringLiteral("vesk1234")), std::nullopt);
    QSignalSpy out(&login(), &RVLoginController::signedOut);

    // The same account signs in on another device.
    QTemporaryDir other;
    // A second client with its own folder and keyring stands for another device signing in to the
    // same account.
    Wiring::Options options = optionsForService(other.path(), service().baseUrl());
    MemoryKeyring otherKeyring;
    options.keyring = &otherKeyring;
    Wiring elsewhere(std::move(options));
    QSignalSpy elsewhereIn(&elsewhere.login(), &RVLoginController::signedIn);
    elsewhere.login().ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    ASSERT_TRUE(waitUntil([&] { return !elsewhereIn.isEmpty(); }, 10'000));

    // Detected by this client's periodic session validation, which runs every 200 ms as set in
    // makeClient.
    ASSERT_TRUE(waitUntil([&] { return !out.isEmpty(); }, 5'000));
    EXPECT_TRUE(out.first().at(0).toBool());  // forced
    EXPECT_EQ(users().loginState(), 0);
    EXPECT_FALSE(login().isValidating());
    ASSERT_FALSE(m_alerts.asked.isEmpty());
    EXPECT_EQ(m_alerts.asked.last().message, QStringLiteral("下线通知"));
    EXPECT_EQ(m_alerts.asked.last().informativeText,
              QStringLiteral("您的帐号在另一台设备上登录，您被迫下线\n如非本人操作，建议您尽快修改"
                             "密码以确保账号安全"));
    // After a forced sign-out, the stored row no longer allows automatic sign-in.
    EXPECT_EQ(storedRow().GetUserAutoLogin(), 0);
}

TEST_F(ClientSignIn, SignOutTellsTheServiceOnlyWhenSomeoneWasSignedIn) {
    makeClient();
    m_stateChanges = 0;
    QSignalSpy sent(&login(), &RVLoginController::signOutSent);
    // With nobody signed in, logging out posts no notification.
    login().userLogOut(true);  // nobody: nothing sent, nothing posted
    EXPECT_EQ(m_stateChanges, 0);

    ASSERT_EQ(signInWith(QStringLiteral("demo"), QStringLiteral("vesk1234")), std::nullopt);
    const QString uid = QString::fromStdString(users().uid());
    const QString sid = QString::fromStdString(users().sid());
    login().userLogOut(true);
    EXPECT_EQ(users().loginState(), 0);
    // Two changes in total: one for the sign-in and one for the sign-out.
    EXPECT_EQ(m_stateChanges, 2);
    EXPECT_FALSE(login().isValidating());
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); }, 10'000));
    // Once sign-out is sent, the old uid and sid no longer validate at the service.
    EXPECT_EQ(
        Http::get(url(QStringLiteral("u.s?type=validate&uid=%1&sid=%2&req_enc=utf8&res_enc=utf8")
                          .arg(uid, sid)))
            .body,
        QByteArray("result=fail\r\nmsg=error_user_invalid"));
    EXPECT_FALSE(login().canAutoLogin());
}

TEST_F(ClientSignIn, OutsideAccountsSignInFromThePageMessage) {
    makeClient();
    QSignalSpy choice(&login(), &RVLoginController::choiceRequested);
    // The page message "Navrefresh" asks for a choice of sign-in method exactly once.
    login().handlePageMessage(QStringLiteral("Navrefresh"));
    EXPECT_EQ(choice.size(), 1);

    // The service grants an outside sign-in, and its fields u, h, kid, k and sid are placed into
    // the page message the client would receive.
    const HttpResult granted = Http::post(url(QStringLiteral("US_NEW/mbox/authorize?t=qq")), {});
    const QJsonObject data = QJsonDocument::fromJson(granted.body).object();
    const QString message =
        QStringLiteral("bridge:LoginResult?t=x&LoginResult?t=qq&u=%1&h=%2&kid=%3&k=%4&p=&sid=%5")
            .arg(data.value("u").toString(), data.value("h").toString(),
                 data.value("kid").toString(), data.value("k").toString(),
                 data.value("sid").toString());
    QSignalSpy signedIn(&login(), &RVLoginController::signedIn);
    login().handlePageMessage(message);
    // Checked without waiting, because sign-in from a page message completes within
    // handlePageMessage.
    ASSERT_EQ(signedIn.size(), 1);
    // The outside account's kid becomes the uid. Login type 2 and an empty password go with it.
    EXPECT_EQ(users().uid(), data.value("kid").toString().toStdString());
    EXPECT_EQ(users().loginType(), 2);
    EXPECT_EQ(users().password(), "");

    // An id that is not all digits would name folders and rows: refused.
    login().userLogOut(false);
    QSignalSpy refused(&login(), &RVLoginController::showWindowRequested);
    login().handlePageMessage(
        QStringLiteral("LoginResult?t=qq&u=x&h=y&kid=../10001&k=z&p=&sid=123456789"));
    EXPECT_EQ(refused.size(), 1);
    EXPECT_EQ(users().loginState(), 0);
    EXPECT_EQ(users().uid(), "0");
}

TEST_F(ClientSignIn, RegistrationBySmsCodeThenSignedIn) {
    makeClient();
    const vesk::ProtocolKeys& keys = vesk::ProtocolKeys::shared();
    // The flow gets the login controller, a getter for the current session token and the
    // protocol's SMS salt.
    RegistrationFlow flow({&login(), [] { return sessionToken(); }, keys.smsSalt, {}});
    QSignalSpy errors(&flow, &RegistrationFlow::errorText);
    login().setVisibleForm(Form::Registration);
    QSignalSpy formErrors(&login(), &RVLoginController::formError);

    // A number that fails the mobile-number check is refused before any request, and no countdown
    // starts.
    flow.sendPhoneMessage(QStringLiteral("14412345678"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.takeFirst().at(0).toString(),
              QStringLiteral("请输入符合规范的中国大陆手机号码。"));
    EXPECT_FALSE(flow.countdownRunning());

    const QString mobile = QStringLiteral("13912345678");
    // Registering before a code was sent is refused at once with its own error.
    flow.registeredAndLogIn(mobile, QStringLiteral("新朋友"), QStringLiteral("abc12345"),
                            QStringLiteral("12345"));
    EXPECT_EQ(errors.takeFirst().at(0).toString(), QStringLiteral("未发送短信验证码"));

    flow.sendPhoneMessage(mobile);
    EXPECT_TRUE(flow.countdownRunning());
    // Waits for either the service's answer, which sets regTm, or an error.
    ASSERT_TRUE(waitUntil([&] { return flow.regTm().has_value() || !errors.isEmpty(); }, 10'000));
    ASSERT_TRUE(errors.isEmpty()) << errors.first().at(0).toString().toStdString();
    // The code the service generated is read back through its control endpoint.
    const QString code = QJsonDocument::fromJson(
                             Http::get(url(QStringLiteral("__control/sms?mobile=") + mobile)).body)
                             .object()
                             .value("code")
                             .toString();
    ASSERT_EQ(code.size(), 5);

    flow.registeredAndLogIn(mobile, QStringLiteral("新朋友"), QStringLiteral("abc12345"),
                            QString());
    EXPECT_EQ(errors.takeFirst().at(0).toString(), QStringLiteral("未输入短信验证码"));
    flow.registeredAndLogIn(mobile, QStringLiteral("新朋友"), QStringLiteral("abc12345"),
                            code == u"00000" ? QStringLiteral("11111") : QStringLiteral("00000"));
    ASSERT_TRUE(waitUntil([&] { return !formErrors.isEmpty(); }, 10'000));
    EXPECT_FALSE(formErrors.first().at(1).toString().isEmpty());
    // A rejected code stops the resend countdown.
    EXPECT_FALSE(flow.countdownRunning());

    QSignalSpy signedIn(&login(), &RVLoginController::signedIn);
    flow.registeredAndLogIn(mobile, QStringLiteral("新朋友"), QStringLiteral("abc12345"), code);
    ASSERT_TRUE(waitUntil([&] { return !signedIn.isEmpty(); }, 10'000));
    // A registered account takes the mobile number as its name.
    EXPECT_EQ(users().name(), mobile.toStdString());
    EXPECT_EQ(users().nickName(), "新朋友");
}

TEST_F(ClientSignIn, TheTrackCacheListsFollowTheSignedInUser) {
    makeClient();
    ASSERT_EQ(signInWith(QStringLiteral("demo"), QStringLiteral("vesk1234")), std::nullopt);
    const QString uid = QString::fromStdString(users().uid());
    // While signed in, the user folder is "/users/<uid>", and downloaded tracks are stored inside
    // it.
    EXPECT_TRUE(m_wiring->config().loginUserDirectory().endsWith(QStringLiteral("/users/") + uid));
    RVDownloadManager& downloads = m_wiring->downloads();
    const OnlineItemPtr track =
        albumTracks(service().baseUrl(), 1001, m_wiring->config().downloadMusicPath()).at(0);
    auto item = std::make_shared<DownloadItemInfo>();
    item->itemInfo = track;
    downloads.addDownloadItemWithArray({item});
    // Waits until the download manager lists the track as downloaded.
    ASSERT_TRUE(waitUntil([&] { return downloads.isDownloadedItem(*track); }, 10'000));
    EXPECT_TRUE(track->fileLocal.contains(QStringLiteral("/users/") + uid + u'/'));

    login().userLogOut(false);
    // After sign-out, the folder falls back to "/users/0", which shows an empty download list.
    EXPECT_TRUE(m_wiring->config().loginUserDirectory().endsWith(QStringLiteral("/users/0")));
    EXPECT_TRUE(downloads.downloadedItems().isEmpty());

    ASSERT_EQ(signInWith(QStringLiteral("demo"), QStringLiteral("vesk1234")), std::nullopt);
    // Signing in again brings back the same user's list, holding the one track downloaded before.
    ASSERT_EQ(downloads.downloadedItems().size(), 1);
    EXPECT_EQ(downloads.downloadedItems()[0]->musicid, track->musicid);
}
