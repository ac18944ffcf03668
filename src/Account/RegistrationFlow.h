#pragma once
// Registration by SMS code without its form: checks the entries, asks the
// service to send the code (with the salted secret), counts the 60 seconds
// before another code may be asked for, and registers through the sign-in
// controller, which then signs the new account in. The registration form
// shows what it reports. Main thread only; the clock is injectable.

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

class RVLoginController;

class RegistrationFlow : public QObject {
    Q_OBJECT

public:
    struct Environment {
        RVLoginController* controller = nullptr;  // sends the queries, signs in afterwards
        std::function<std::string()> sessionToken;
        std::string smsSalt;
        std::function<QDateTime()> now;  // default: the clock
    };

    explicit RegistrationFlow(Environment environment, QObject* parent = nullptr);

    // The form was shown: no code asked for, no countdown.
    void reset();
    void sendPhoneMessage(const QString& number);
    void getTelVerifyCodeWithTelum(const QString& number);
    void ruvoGetVerCodeRequestDidFinish(const QByteArray& body);
    void registeredAndLogIn(const QString& number, const QString& nickname, const QString& password,
                            const QString& code);
    void setTimerWithFlag(bool on);
    void updateTimerInfo();

    // MD5(MD5(salt) + MD5(number + "0" + tm)), upper-case hexadecimal.
    static QString getSecretStringWith(const QString& number, const QString& tm,
                                       const std::string& salt);

    std::optional<QString> regTm() const { return m_regTm; }
    bool countdownRunning() const { return m_timer.isActive(); }

signals:
    void errorText(const QString& text);
    // The countdown label ("59s" … "1s"); empty when the send button is back.
    void countdownChanged(const QString& label);

private:
    Environment m_environment;
    QTimer m_timer;
    int m_counter = 0;
    std::optional<QString> m_regTm;
};
