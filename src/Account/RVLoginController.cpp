/*
 * Runs sign-in, registration, sign-out and session checks against the account service, and keeps
 * the password in the keyring when saving is on. Own-account sign-in and registration encipher
 * their query through send(). Automatic sign-in uses the query the user manager builds. Sign-in
 * answers reach ruvoLoginRequestDidFinish, or handlePageMessage for the outside-account page, and
 * both fill m_logInUserInfo and call completeSignIn. m_form decides whether failOnForm reports to
 * an open form or through loginFailed's alert, and m_account and m_password carry own-account
 * credentials between steps.
 */
#include "RVLoginController.h"

#include <QJsonObject>

#include "Account/AccountAnswer.h"
#include "Account/DeviceFields.h"
#include "Account/RVClient.h"
#include "Account/UserManager.h"
#include "Common/RVConfig.h"
#include "Core/Common/DolCode.h"
#include "Platform/Alerts.h"
#include "Platform/InstalledInstance.h"
#include "Platform/Keyring.h"
#include "Platform/Preferences.h"
#include "Strings/Additions.h"

namespace {

const char* const kSignInFailed = QT_TRANSLATE_NOOP("RVLoginController", "Ruvo登录失败,请稍后再试");
const char* const kRegistrationFailed = QT_TRANSLATE_NOOP("RVLoginController", "注册失败，请稍后再试");
const char* const kKnown = QT_TRANSLATE_NOOP("RVLoginController", "我知道了");
const QString kToldNoKeyring = QStringLiteral("NoKeyringNoticeShown");

// Maps login type numbers to the type names kept in the user info. typeNumber is its inverse, and
// any unknown name or number means the own account: 0 and "ruvo".
QString typeName(int type) {
    switch (type) {
        case 1:
            return QStringLiteral("weibo");
        case 2:
            return QStringLiteral("qq");
        case 3:
            return QStringLiteral("weixin");
        default:
            return QStringLiteral("ruvo");
    }
}

int typeNumber(const QString& name) {
    if (name == u"weibo") return 1;
    if (name == u"qq") return 2;
    if (name == u"weixin") return 3;
    return 0;
}

QString keyringKey(const QString& uid) {
    return QStringLiteral("user-") + uid;
}

// The value after "=" of a "name=value" line; nothing without "=".
std::optional<QString> lineValue(const QString& line) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) return std::nullopt;
    return line.mid(equals + 1);
}

}  // namespace

RVLoginController::RVLoginController(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
    // deviceParams calls recommendId on every query, so a missing one becomes a function returning
    // empty text.
    if (!m_environment.recommendId) m_environment.recommendId = [] { return QString(); };
    // The interval is fixed here; setTimerWithFlag only starts and stops the timer.
    m_timer.setInterval(m_environment.validationIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RVLoginController::validateLogIn);
}

RVLoginController& RVLoginController::shareWindowController() {
    return InstalledInstance<RVLoginController>::get("RVLoginController::shareWindowController");
}

// These are the fields every enciphered account query carries. sx is the session token as it
// stands when the query is built.
QueryParams RVLoginController::deviceParams(const QString& devName) const {
    const DeviceFields device =
        DeviceFields::from(*m_environment.config, m_environment.recommendId());
    return {{QStringLiteral("dev_name"), devName},
            {QStringLiteral("dev_id"), device.devId},
            {QStringLiteral("devType"), device.devType},
            {QStringLiteral("src"), device.src},
            {QStringLiteral("devResolution"), device.devResolution},
            {QStringLiteral("version"), device.version},
            {QStringLiteral("from"), QStringLiteral("mac")},
            {QStringLiteral("sx"), QString::fromStdString(m_environment.sessionToken())}};
}

void RVLoginController::send(const QString& endpoint, const QueryParams& params,
                             std::function<void(const QByteArray&)> success,
                             std::function<void()> failure) {
    // An encipher result of zero or less counts as failure, and nothing is sent.
    std::string cipher;
    if (vesk::DolEncrypt(cipher, m_environment.accountKey,
                         Code::buildURLWithParams(params).toStdString()) <= 0) {
        failure();
        return;
    }
    // The transport error text is discarded, so callers only learn that the request failed and
    // show their own message.
    m_environment.client->GETHost(
        m_environment.config->loginHost(),
        endpoint + QStringLiteral("?f=mac&q=") + QString::fromStdString(cipher), std::move(success),
        [failure = std::move(failure)](const QString&) { failure(); });
}

void RVLoginController::ruvoLoginWithUserInfo(const QString& name, const QString& password) {
    // The credentials stay in members because ruvoLoginRequestDidFinish reads m_password and
    // m_account when the answer arrives.
    m_account = name;
    m_password = password;
    ruvoveskLogin();
}

void RVLoginController::ruvoveskLogin() {
    // The user name is only URI-encoded, while the password first goes through
    // Code::stringTransformToBass64String and is then URI-encoded.
    QueryParams params{
        {QStringLiteral("username"), Additions::encodeAsURIComponent(m_account)},
        {QStringLiteral("password"),
         Additions::encodeAsURIComponent(Code::stringTransformToBass64String(m_password))}};
    params += deviceParams(QStringLiteral("Ruvo音乐Mac版"));
    send(
        QStringLiteral("login_rv"), params,
        [this](const QByteArray& body) { ruvoLoginRequestDidFinish(body); },
        [this] { failOnForm(tr(kSignInFailed)); });
}

void RVLoginController::failOnForm(const QString& text) {
    // Only the own-account and registration forms show the text inline. In any other form state
    // the failure becomes loginFailed's alert and window, and this text is not shown.
    if (m_form == Form::OwnAccount || m_form == Form::Registration) {
        emit formError(m_form, text);
    } else {
        loginFailed();
    }
}

void RVLoginController::ruvoLoginRequestDidFinish(const QByteArray& body) {
    const auto answer = decipherAccountAnswer(body, m_environment.sessionToken(), false);
    // A missing answer and any result other than "succ" both fail, and the service's msg is shown
    // when it has one.
    if (!answer || answer->value(QStringLiteral("result")).toString() != u"succ") {
        const QString message =
            answer ? answer->value(QStringLiteral("msg")).toString() : QString();
        failOnForm(message.isEmpty() ? kSignInFailed : message);
        return;
    }
    rvsync::UserManager& users = *m_environment.users;
    const QJsonObject user = answer->value(QStringLiteral("userInfo")).toObject();
    QMap<QString, QString> info;
    info[QStringLiteral("isautologin")] =
        m_environment.config->mAutoLogin() ? QStringLiteral("1") : QStringLiteral("0");
    // m_password is set by the form sign-in, by registration, or by an own-account automatic
    // sign-in with a kept password. Without it, the current user's stored type and password are
    // carried over.
    if (!m_password.isEmpty()) {
        info[QStringLiteral("type")] = QStringLiteral("ruvo");
        info[QStringLiteral("psw")] = m_password;
    } else {
        info[QStringLiteral("type")] = typeName(users.loginType());
        info[QStringLiteral("psw")] = QString::fromStdString(users.password());
    }
    info[QStringLiteral("sid")] = memberText(*answer, QStringLiteral("sid"));
    info[QStringLiteral("uid")] = memberText(*answer, QStringLiteral("uid"));
    // Both branches read the user manager's type as it stood before this sign-in, since
    // setCurrentUser runs later in completeSignIn.
    info[QStringLiteral("name")] =
        users.loginType() != 0 ? user.value(QStringLiteral("name")).toString() : m_account;
    info[QStringLiteral("nickName")] = user.value(QStringLiteral("nickName")).toString();
    info[QStringLiteral("portrait")] = user.value(QStringLiteral("pic")).toString();
    m_logInUserInfo = info;
    completeSignIn();
}

void RVLoginController::completeSignIn() {
    const QMap<QString, QString>& info = m_logInUserInfo;
    const QString uid = info.value(QStringLiteral("uid"));
    if (!isValidUserId(uid)) {
        // It would name the user's rows, folders and files: never taken as it comes.
        failOnForm(tr("登录失败：服务返回的用户编号无效"));
        return;
    }
    rvsync::CUserInfo record;
    // Every field comes from m_logInUserInfo: a missing key becomes empty text, and an unknown
    // type becomes 0.
    record.SetLoginState(1);
    record.SetUserUid(uid.toStdString());
    record.SetUserSid(info.value(QStringLiteral("sid")).toStdString(), false);
    record.SetUserName(info.value(QStringLiteral("name")).toStdString(), false);
    record.SetUserNickName(info.value(QStringLiteral("nickName")).toStdString(), false);
    record.SetUserPhoto(info.value(QStringLiteral("portrait")).toStdString());
    record.SetUserPwd(info.value(QStringLiteral("psw")).toStdString(), false);
    record.SetUserType(typeNumber(info.value(QStringLiteral("type"))));
    record.SetUserAutoLogin(info.value(QStringLiteral("isautologin")).toInt(), false);
    // When the user manager rejects the record, nothing after this runs: no signedIn, no timer and
    // no keyring change.
    if (!m_environment.users->setCurrentUser(record)) {
        failOnForm(tr(kSignInFailed));
        return;
    }
    // Clearing the form first means any later failure in this session goes through loginFailed
    // instead of a closed form.
    m_form = Form::None;
    emit signedIn();
    setTimerWithFlag(true);
    // The password is settled after signedIn. Every branch of settlePassword emits
    // passwordSettled, including the one taken when there is no keyring.
    settlePassword(uid, info.value(QStringLiteral("psw")));
}

void RVLoginController::settlePassword(const QString& uid, const QString& password) {
    if (m_environment.keyring == nullptr) {
        emit passwordSettled();
        return;
    }
    if (!m_environment.config->mSavePassword()) {
        // "记住密码" is off: nothing is kept, not even what an earlier sign-in kept.
        m_environment.keyring->remove(keyringKey(uid),
                                      [this](Keyring::Status) { emit passwordSettled(); });
        return;
    }
    if (password.isEmpty()) {  // a session renewed without one keeps what is kept
        emit passwordSettled();
        return;
    }
    m_environment.keyring->write(keyringKey(uid), password, [this](Keyring::Status status) {
        // An unavailable keyring may raise the one-time notice. A successful write clears the
        // stored flag, so the notice can show again in a later run if the keyring goes away.
        if (status == Keyring::Status::Unavailable) keyringUnavailable();
        if (status == Keyring::Status::Failed) qWarning("the keyring refused to keep the password");
        if (status == Keyring::Status::Ok)
            m_environment.config->preferences().setValue(kToldNoKeyring, false);
        emit passwordSettled();
    });
}

void RVLoginController::readKeptPassword(const QString& uid,
                                         std::function<void(const QString&)> done) {
    // Without a keyring, or with saving off, done gets empty text at once, just as it does for any
    // read whose status is not Ok.
    if (m_environment.keyring == nullptr || !m_environment.config->mSavePassword()) {
        done(QString());
        return;
    }
    m_environment.keyring->read(
        keyringKey(uid), [done = std::move(done)](Keyring::Status status, const QString& secret) {
            done(status == Keyring::Status::Ok ? secret : QString());
        });
}

void RVLoginController::forgetPassword(const QString& uid) {
    if (m_environment.keyring != nullptr)
        m_environment.keyring->remove(keyringKey(uid), [](Keyring::Status) {});
}

void RVLoginController::keyringUnavailable() {
    // Told once, not at every start: the preferences remember that it was said.
    Preferences& preferences = m_environment.config->preferences();
    // Either flag suppresses the notice, and both are set before the signal and the alert.
    if (m_toldNoKeyring || preferences.value(kToldNoKeyring).toBool()) return;
    m_toldNoKeyring = true;
    preferences.setValue(kToldNoKeyring, true);
    emit passwordNotRemembered();
    if (m_environment.alerts != nullptr)
        m_environment.alerts->ask(
            {tr("无法记住密码"),
             tr("这台电脑没有可用的系统密钥环，vesk 不会保存你的密码。"
                            "下次启动时将用当前会话自动登录，会话失效后请重新登录。"),
             {tr(kKnown)}});
}

void RVLoginController::handlePageMessage(const QString& message) {
    // "Navrefresh" from the page goes back to the choice form, and any message without a
    // LoginResult marker is ignored.
    if (message == u"Navrefresh") {
        m_form = Form::Choice;
        emit choiceRequested();
        return;
    }
    const auto pairs = loginResultFields(message);
    if (!pairs) return;
    QMap<QString, QString> info;
    info[QStringLiteral("isautologin")] =
        m_environment.config->mAutoLogin() ? QStringLiteral("1") : QStringLiteral("0");
    // The page's short keys map onto the same info keys that ruvoLoginRequestDidFinish fills, so
    // completeSignIn treats both alike. Absent keys become empty text, and only uid is checked.
    info[QStringLiteral("type")] = pairs->value(QStringLiteral("t"));
    info[QStringLiteral("nickName")] = pairs->value(QStringLiteral("u"));
    info[QStringLiteral("portrait")] = pairs->value(QStringLiteral("h"));
    info[QStringLiteral("uid")] = pairs->value(QStringLiteral("kid"));
    info[QStringLiteral("name")] = pairs->value(QStringLiteral("k"));
    info[QStringLiteral("psw")] = pairs->value(QStringLiteral("p"));
    info[QStringLiteral("sid")] = pairs->value(QStringLiteral("sid"));
    thirdLoginSuccessWithInfo(info);
}

void RVLoginController::thirdLoginSuccessWithInfo(const QMap<QString, QString>& info) {
    // Clearing these stops a later ruvoLoginRequestDidFinish from treating the session as an
    // own-account sign-in with an old password.
    m_account.clear();
    m_password.clear();
    m_logInUserInfo = info;
    completeSignIn();
}

bool RVLoginController::canAutoLogin() const {
    return m_environment.config->mAutoLogin() && m_environment.users->hasAutoLoginUser();
}

void RVLoginController::autoLogin() {
    rvsync::UserManager& users = *m_environment.users;
    // With nobody signed in, the stored auto-login user is made current. If that fails, nothing is
    // sent and no alert is shown.
    if (users.loginState() == 0 && !users.setCurrentUser()) return;
    const QString uid = QString::fromStdString(users.uid());
    // An invalid uid is never used as a keyring key, and the query is then built without a
    // password.
    if (m_environment.keyring == nullptr || !isValidUserId(uid)) {
        sendAutoLogin(std::nullopt);
        return;
    }
    m_environment.keyring->read(
        keyringKey(uid), [this](Keyring::Status status, const QString& secret) {
            if (status == Keyring::Status::Unavailable) keyringUnavailable();
            // Only an Ok read supplies a password, and an unavailable keyring also triggers the
            // one-time notice.
            sendAutoLogin(status == Keyring::Status::Ok
                              ? std::optional<std::string>(secret.toStdString())
                              : std::nullopt);
        });
}

void RVLoginController::sendAutoLogin(const std::optional<std::string>& password) {
    rvsync::UserManager& users = *m_environment.users;
    const auto query = users.buildAutoLoginQuery(password);
    // Without a query the stored user cannot be renewed, and this is handled as a failed sign-in.
    if (!query) {
        loginFailed();
        return;
    }
    // For own accounts the credentials are kept, so the answer's handler records an own-account
    // sign-in.
    if (users.loginType() == 0) {
        m_account = QString::fromStdString(users.name());
        m_password = password ? QString::fromStdString(*password) : QString();
    }
    m_environment.client->GETHost(
        m_environment.config->loginHost(),
        QStringLiteral("login_rv?f=mac&q=") + QString::fromStdString(*query),
        [this](const QByteArray& body) { ruvoLoginRequestDidFinish(body); },
        [this](const QString&) { loginFailed(); });
}

void RVLoginController::loginFailed() {
    // An automatic sign-in the service did not accept leaves nobody signed in.
    m_environment.users->dropUnacceptedUser();
    if (m_environment.alerts != nullptr)
        m_environment.alerts->ask(
            {tr("登陆失败"), tr("登陆失败，请手动登陆。"), {tr(kKnown)}});
    emit showWindowRequested();
}

void RVLoginController::userLogOut(bool tellService) {
    // The queue is saved and validation stops before anything else, even when no logout query can
    // be built.
    if (m_environment.saveQueue) m_environment.saveQueue();
    setTimerWithFlag(false);
    const auto query = m_environment.users->buildLogoutQuery();
    if (!query) return;
    // The argument is true when the service is not told.
    emit signedOut(!tellService);
    // An empty query signs out locally only. When the request is sent, signOutSent is emitted
    // whether it succeeds or fails.
    if (!tellService || query->empty()) return;
    m_environment.client->GETHost(
        m_environment.config->loginHost(),
        QStringLiteral("login/logout?f=mac&q=") + QString::fromStdString(*query),
        [this](const QByteArray&) { emit signOutSent(); },
        [this](const QString&) { emit signOutSent(); });
}

void RVLoginController::setTimerWithFlag(bool on) {
    if (!on) {
        m_timer.stop();
    } else if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void RVLoginController::validateLogIn() {
    rvsync::UserManager& users = *m_environment.users;
    // uid and sid are captured so the answer can be matched with the session it was about.
    const std::string uid = users.uid();
    const std::string sid = users.sid();
    const QString query =
        QStringLiteral("u.s?type=validate&uid=%1&sid=%2&req_enc=utf8&res_enc=utf8")
            .arg(QString::fromStdString(uid), QString::fromStdString(sid));
    m_environment.client->GETHost(
        m_environment.config->serviceHost(QStringLiteral("sessionhost")), query,
        [this, uid, sid](const QByteArray& body) {
            // An answer about a session that has ended since it was asked for changes nothing.
            rvsync::UserManager& current = *m_environment.users;
            if (current.loginState() == 0 || current.uid() != uid || current.sid() != sid) return;
            // The answer is CRLF-separated name=value lines. Only "fail" on the first line with
            // "error_user_invalid" on the second signs the user out; any other answer, or a failed
            // request, changes nothing.
            const QStringList lines = QString::fromUtf8(body).split(QStringLiteral("\r\n"));
            if (lines.size() < 2) return;
            if (lineValue(lines[0]) != u"fail" || lineValue(lines[1]) != u"error_user_invalid")
                return;
            // The user is signed out locally without telling the service, and the forced-off
            // notice follows.
            userLogOut(false);
            setTimerWithFlag(false);
            if (m_environment.alerts != nullptr)
                m_environment.alerts->ask(
                    {tr("下线通知"),
                     tr("您的帐号在另一台设备上登录，您被迫下线\n如非本人操作，建议您尽"
                                    "快修改密码以确保账号安全"),
                     {tr(kKnown)}});
        },
        [](const QString&) {});
}

void RVLoginController::registeredAndLogInWithUserInfo(const QMap<QString, QString>& info) {
    // The registration's phone number and password become the own-account credentials that the
    // sign-in after success uses.
    m_account = info.value(QStringLiteral("phoneNumber"));
    m_password = info.value(QStringLiteral("psw"));
    QueryParams params{
        {QStringLiteral("mobile"), m_account},
        {QStringLiteral("password"),
         Additions::encodeAsURIComponent(Code::stringTransformToBass64String(m_password))},
        {QStringLiteral("code"), info.value(QStringLiteral("messageNumber"))},
        {QStringLiteral("tm"), info.value(QStringLiteral("regTm"))},
        {QStringLiteral("nick"),
         Additions::encodeAsURIComponent(info.value(QStringLiteral("name")))}};
    params += deviceParams(QStringLiteral("ruvoveskMac"));
    send(
        QStringLiteral("register_mobile"), params,
        [this](const QByteArray& body) { ruvoRegRequestDidFinish(body); },
        [this] { emit formError(Form::Registration, tr(kRegistrationFailed)); });
}

void RVLoginController::ruvoRegRequestDidFinish(const QByteArray& body) {
    // An empty body gets the plain registration failure, and one that does not decipher or parse
    // gets a separate message.
    if (body.isEmpty()) {
        emit formError(Form::Registration, tr(kRegistrationFailed));
        return;
    }
    const auto answer = decipherAccountAnswer(body, m_environment.sessionToken(), true);
    if (!answer) {
        emit formError(Form::Registration, tr("非常抱歉，系统错误导致注册失败"));
    } else if (answer->value(QStringLiteral("status")).isDouble() &&
               answer->value(QStringLiteral("status")).toInt() == 200) {
        // After registering, the user is signed in at once through the own-account path with the
        // new credentials.
        ruvoveskLogin();
    } else {
        emit formError(Form::Registration, answer->value(QStringLiteral("msg")).toString());
    }
}
