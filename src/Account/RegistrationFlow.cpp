/*
 * Drives SMS registration. sendPhoneMessage checks the number, starts the countdown and asks for a
 * code. The answer's "tm" is kept as m_regTm, and registeredAndLogIn needs it before it hands the
 * entries to the sign-in controller. Every query goes through the controller's send with its
 * device fields, and every failure surfaces as errorText.
 */
#include "RegistrationFlow.h"

#include <QJsonObject>

#include "Account/AccountAnswer.h"
#include "Account/RVLoginController.h"
#include "Strings/Code.h"
#include "Strings/RVLMd5Helper.h"
#include "Strings/Util.h"

namespace {

const char* const kCodeFailed = QT_TRANSLATE_NOOP("RegistrationFlow", "获取失败，请稍后再试");
constexpr int kCountdownSeconds = 60;

// MD5 of the text, upper-cased, for each of the secret's three hashes.
QString md5Upper(const QString& text) {
    RVLMd5Helper md5;
    md5.addString(text);
    md5.update();
    return md5.getResultString().toUpper();
}

}  // namespace

RegistrationFlow::RegistrationFlow(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
    if (!m_environment.now) m_environment.now = [] { return QDateTime::currentDateTime(); };
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &RegistrationFlow::updateTimerInfo);
}

void RegistrationFlow::reset() {
    // Clearing m_regTm means a code must be asked for again before registering.
    setTimerWithFlag(false);
    m_regTm.reset();
}

QString RegistrationFlow::getSecretStringWith(const QString& number, const QString& tm,
                                              const std::string& salt) {
    // For number "123" and tm "5000", the inner parts are MD5(salt) and MD5("12305000"); their
    // concatenation is hashed again.
    return md5Upper(md5Upper(QString::fromStdString(salt)) + md5Upper(number + u'0' + tm));
}

void RegistrationFlow::sendPhoneMessage(const QString& number) {
    QString message;
    if (!Util::validateCellPhoneWithRegex(number, &message)) {
        emit errorText(message);
        return;
    }
    setTimerWithFlag(true);
    getTelVerifyCodeWithTelum(number);
}

void RegistrationFlow::getTelVerifyCodeWithTelum(const QString& number) {
    if (number.isEmpty()) return;
    // Seconds times 1000, so the value reads as milliseconds but always ends in 000: 12 s gives
    // "12000".
    const QString tm = QString::number(m_environment.now().toSecsSinceEpoch() * 1000);
    QueryParams params{
        {QStringLiteral("mobile"), number},
        {QStringLiteral("type"), QStringLiteral("0")},
        {QStringLiteral("tm"), tm},
        {QStringLiteral("secret"), getSecretStringWith(number, tm, m_environment.smsSalt)},
        {QStringLiteral("urlencode"), QStringLiteral("0")}};
    params += m_environment.controller->deviceParams(QStringLiteral("ruvoveskMac"));
    m_environment.controller->send(
        QStringLiteral("send_sms"), params,
        [this](const QByteArray& body) { ruvoGetVerCodeRequestDidFinish(body); },
        [this] { emit errorText(tr(kCodeFailed)); });
}

void RegistrationFlow::ruvoGetVerCodeRequestDidFinish(const QByteArray& body) {
    // An empty body, an answer that does not decipher, or a non-numeric status all give the
    // generic failure. Status 200 keeps the service's "tm" ("0" if it is missing); any other
    // status shows the service's "msg".
    const auto answer = body.isEmpty()
                            ? std::nullopt
                            : decipherAccountAnswer(body, m_environment.sessionToken(), true);
    const QJsonValue status = answer ? answer->value(QStringLiteral("status")) : QJsonValue();
    if (!status.isDouble()) {
        emit errorText(tr(kCodeFailed));
    } else if (status.toInt() == 200) {
        m_regTm = QString::number(answer->value(QStringLiteral("tm")).toInteger());
    } else {
        emit errorText(answer->value(QStringLiteral("msg")).toString());
    }
}

void RegistrationFlow::registeredAndLogIn(const QString& number, const QString& nickname,
                                          const QString& password, const QString& code) {
    QString message;
    // The checks short-circuit, so only the first failing message is shown, in the order phone,
    // nickname, password.
    if (!Util::validateCellPhoneWithRegex(number, &message) ||
        !Util::validateNickName(nickname, &message) ||
        !Util::validatePassword(password, &message)) {
        emit errorText(message);
        return;
    }
    // m_regTm is set only by a 200 answer to a code request and is cleared by reset.
    if (!m_regTm) {
        emit errorText(tr("未发送短信验证码"));
        return;
    }
    if (code.isEmpty()) {
        emit errorText(tr("未输入短信验证码"));
        return;
    }
    setTimerWithFlag(false);
    m_environment.controller->registeredAndLogInWithUserInfo(
        {{QStringLiteral("phoneNumber"), number},
         {QStringLiteral("name"), nickname},
         {QStringLiteral("psw"), password},
         {QStringLiteral("regTm"), *m_regTm},
         {QStringLiteral("messageNumber"), code}});
}

void RegistrationFlow::setTimerWithFlag(bool on) {
    if (on) {
        // While already counting, a second send neither restarts nor lengthens the minute.
        if (m_timer.isActive()) return;
        m_timer.start();
        // The first second already reads 59s: the label never shows the full minute.
        emit countdownChanged(QStringLiteral("%1s").arg(kCountdownSeconds - 1));
        return;
    }
    m_timer.stop();
    // Zeroing the counter lets the next start count a full minute again.
    m_counter = 0;
    emit countdownChanged(QString());
}

void RegistrationFlow::updateTimerInfo() {
    // Ticks 1 to 59 show 60 minus the tick, from 59s down to 1s; on the 60th tick taken is 59, so
    // the countdown stops and the label clears.
    const int taken = m_counter++;
    if (taken == kCountdownSeconds - 1) {
        setTimerWithFlag(false);
        return;
    }
    emit countdownChanged(QStringLiteral("%1s").arg(kCountdownSeconds - m_counter));
}
