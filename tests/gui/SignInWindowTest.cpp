// The sign-in window over the main window, against the stand-in service:
// own-account sign-in typed into the form, the form's messages, the
// preferences' check boxes, moving between the views, registration by SMS
// code, and an outside account signed in from its page.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include "Account/RVLoginController.h"
#include "Account/RegistrationFlow.h"
#include "Account/UserManager.h"
#include "App/Wiring/Wiring.h"
#include "Common/RVConfig.h"
#include "Engine/Output/SinkChoice.h"
#include "Eventually.h"
#include "MainWindowFixture.h"
#include "Http.h"
#include "MemoryKeyring.h"
#include "Playback/RVPlayer.h"
#include "ScriptedAlerts.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"
#include "UI/Account/AccountFormLook.h"
#include "UI/Account/LoginChoiceView.h"
#include "UI/Account/RVLoginWindowController.h"
#include "UI/Account/RVRuvoLoginView.h"
#include "UI/Account/RVRuvoRegisteredView.h"
#include "UI/Account/RVThirdLoginView.h"
#include "UI/RVMainWindow.h"
#include "UI/RVMainWindowController.h"
#include "UI/Widgets/RVButton.h"
#include "Web/RVMainWebViewController.h"
#include "Web/RVWebView.h"

// Declared at file scope so the tests can read the SMS code from the service's control endpoint
// through its base URL.
ServiceProcess& service();

namespace {

using Form = RVLoginController::Form;

class SignInWindow : public MainWindowFixture {
protected:
    // The base fixture starts with nobody signed in; an ASSERT failure in SetUp stops the test
    // before any test body runs with a null controller.
    void SetUp() override {
        MainWindowFixture::SetUp();  // nobody signed in: the sign-in window shows
        m_signIn = m_controller->window().findChild<RVLoginWindowController*>();
        ASSERT_NE(m_signIn, nullptr);
    }

    RVRuvoLoginView& ownForm() { return *m_signIn->ruvoLoginView; }
    RVRuvoRegisteredView& registration() { return *m_signIn->ruvoRegisteredView; }
    rvsync::UserManager& users() { return m_wiring->users(); }

    // Types into `field` as a user would, after emptying it: keys for ASCII,
    // an input method's commit for the rest (Chinese).
    static void type(QLineEdit* field, const QString& text) {
        // The field is emptied first, so typed text replaces its contents instead of adding to
        // them.
        field->clear();
        for (const QChar c : text) {
            // Characters below 0x80 go in as key clicks, so the field's key handling and
            // validators see them; the others are inserted directly. For example, in "ab c1密2" the
            // space is typed and 密 is inserted, and the password field drops both, leaving
            // "abc12".
            if (c.unicode() < 0x80)
                QTest::keyClick(field, c.toLatin1());
            else
                field->insert(QString(c));
        }
    }
    QWidget* focused() { return m_controller->window().focusWidget(); }
    static void pressReturnIn(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Return); }

    // Checks the box's size and that its centre matches the centre of the sign-in window's own
    // rect.
    void expectBoxCentred(QSize size) {
        const QWidget* box = m_signIn->loginBox();
        EXPECT_EQ(box->size(), size);
        EXPECT_EQ(box->geometry().center(), m_signIn->rect().center());
    }

    // Set in SetUp and valid for the whole test.
    RVLoginWindowController* m_signIn = nullptr;
};

}  // namespace

TEST_F(SignInWindow, SignsInWithTheTypedAccountAndReturn) {
    ASSERT_TRUE(m_signIn->isShown());
    // The sign-in window covers the whole main window.
    EXPECT_EQ(m_signIn->geometry(), m_controller->window().rect());  // the cover
    EXPECT_EQ(m_signIn->currentView(), LoginView::Choice);
    EXPECT_EQ(m_wiring->login().visibleForm(), Form::Choice);
    EXPECT_FALSE(m_signIn->btnClose->isVisible());  // nothing to go back to
    expectBoxCentred({320, 444});

    pressReturnIn(m_signIn);  // the choice view's default: own-account sign-in
    ASSERT_EQ(m_signIn->currentView(), LoginView::OwnAccount);
    EXPECT_EQ(m_wiring->login().visibleForm(), Form::OwnAccount);
    EXPECT_TRUE(ownForm().isVisible());
    // Focus starts in the name field, and Tab moves it to the password field.
    EXPECT_EQ(focused(), ownForm().txtName);
    type(ownForm().txtName, QStringLiteral("demo"));
    QTest::keyClick(ownForm().txtName, Qt::Key_Tab);
    ASSERT_EQ(focused(), ownForm().txtPSW);
    type(ownForm().txtPSW, QStringLiteral("vesk1234"));
    pressReturnIn(ownForm().txtPSW);

    // loginState 1 means signed in; the wait covers the round trip to the service.
    ASSERT_TRUE(eventually([&] { return users().loginState() == 1; }, 10'000));
    EXPECT_FALSE(m_signIn->isShown());
    EXPECT_EQ(m_wiring->login().visibleForm(), Form::None);
    EXPECT_EQ(m_controller->window().txtUserName->text(), QStringLiteral("Demo Listener"));
    // The account name is the one that was typed, while the title bar shows the display name.
    EXPECT_EQ(users().name(), "demo");
    EXPECT_FALSE(ownForm().txtError->isVisible());

    // Signing out brings the window back on the choice view.
    m_wiring->login().userLogOut(false);
    EXPECT_TRUE(m_signIn->isShown());
    EXPECT_EQ(m_signIn->currentView(), LoginView::Choice);
}

TEST_F(SignInWindow, TheOwnAccountFormShowsWhatIsWrong) {
    struct Case {
        const char* name;
        const char* password;
        const char* message;
    };
    // The name is checked before the password, so an empty name gives the name message even when
    // the password is also empty; only the last case reaches the service.
    const Case cases[] = {{"", "vesk1234", "还没有输入登录名哦"},
                          {"", "", "还没有输入登录名哦"},
                          {"demo", "", "还没有输入密码哦"},
                          {"demo", "wrong1234", "用户名或密码错误"}};  // the service's own words
    m_signIn->setwindowFrameWithLoginType(LoginView::OwnAccount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Hiding the message first means the wait below only ends on this attempt's message, not
        // on one left over from the previous case.
        ownForm().txtError->hide();
        type(ownForm().txtName, QString::fromUtf8(c.name));
        type(ownForm().txtPSW, QString::fromUtf8(c.password));
        ownForm().btnLogin->click();
        ASSERT_TRUE(eventually([&] { return ownForm().txtError->isVisible(); }, 10'000));
        EXPECT_EQ(ownForm().txtError->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(ownForm().txtError->toolTip(), QString::fromUtf8(c.message));
        // A failed attempt leaves the user signed out (loginState 0) and the window shown.
        EXPECT_EQ(users().loginState(), 0);
        EXPECT_TRUE(m_signIn->isShown());
    }
    // The password field keeps only what a password may hold.
    type(ownForm().txtPSW, QStringLiteral("ab c1密2"));
    EXPECT_EQ(ownForm().txtPSW->text(), QStringLiteral("abc12"));
    // Showing the form again starts clean.
    m_signIn->setwindowFrameWithLoginType(LoginView::OwnAccount);
    EXPECT_FALSE(ownForm().txtError->isVisible());
    EXPECT_TRUE(ownForm().txtPSW->text().isEmpty());
}

TEST_F(SignInWindow, TheCheckBoxesFollowAndSetThePreferences) {
    RVConfig& config = m_wiring->config();
    // The values are set before the form is shown, because the boxes read the configuration when
    // the form is shown.
    config.setMAutoLogin(true);
    config.setMSavePassword(true);
    m_signIn->setwindowFrameWithLoginType(LoginView::OwnAccount);
    EXPECT_TRUE(ownForm().btnAutoLogin->isChecked());
    EXPECT_TRUE(ownForm().btnSavePassword->isChecked());

    // Turning save-password off also turns automatic sign-in off, both in the configuration and in
    // the box.
    ownForm().btnSavePassword->click();  // off: automatic sign-in goes with it
    EXPECT_FALSE(config.mSavePassword());
    EXPECT_FALSE(config.mAutoLogin());
    EXPECT_FALSE(ownForm().btnAutoLogin->isChecked());

    // In this form, turning automatic sign-in on leaves save-password off, unlike the settings
    // view, where it turns save-password on.
    ownForm().btnAutoLogin->click();
    EXPECT_TRUE(config.mAutoLogin());
    EXPECT_FALSE(config.mSavePassword());
    ownForm().btnSavePassword->click();
    EXPECT_TRUE(config.mSavePassword());
    EXPECT_TRUE(config.mAutoLogin());

    // A change made outside the form is shown the next time the form is shown.
    config.setMAutoLogin(false);
    m_signIn->setwindowFrameWithLoginType(LoginView::OwnAccount);
    EXPECT_FALSE(ownForm().btnAutoLogin->isChecked());
}

TEST_F(SignInWindow, SavePasswordDecidesWhetherThePasswordIsKeptAndOffered) {
    // Saving the password can finish after the sign-in itself, so the wait needs passwordSettled
    // as well as loginState.
    QSignalSpy settled(&m_wiring->login(), &RVLoginController::passwordSettled);
    const auto signInOnTheForm = [&](bool savePassword) {
        m_signIn->setwindowFrameWithLoginType(LoginView::OwnAccount);
        // click toggles the box, so it is clicked only when the state differs from the one wanted.
        if (ownForm().btnSavePassword->isChecked() != savePassword)
            ownForm().btnSavePassword->click();
        type(ownForm().txtName, QStringLiteral("demo"));
        type(ownForm().txtPSW, QStringLiteral("vesk1234"));
        // The spy is cleared before each sign-in, so a signal from an earlier sign-in does not end
        // the wait.
        settled.clear();
        ownForm().btnLogin->click();
        return eventually([&] { return users().loginState() == 1 && !settled.isEmpty(); }, 10'000);
    };

    // Ticked: kept in the keyring, and the form offers it after signing out.
    ASSERT_TRUE(signInOnTheForm(true));
    // The keyring entry is keyed by "user-" followed by the uid.
    const QString key = QStringLiteral("user-") + QString::fromStdString(users().uid());
    EXPECT_EQ(m_keyring.secrets.value(key), QStringLiteral("vesk1234"));
    m_wiring->login().userLogOut(false);
    m_signIn->setwindowFrameWithLoginType(LoginView::OwnAccount);
    EXPECT_EQ(ownForm().txtName->text(), QStringLiteral("demo"));
    // The kept password is filled in asynchronously from the keyring, so this waits for it.
    EXPECT_TRUE(eventually([&] { return ownForm().txtPSW->text() == u"vesk1234"; }, 5'000));
    // The name edited: the kept password is never sent under another name.
    QTest::keyClick(ownForm().txtName, Qt::Key_Backspace);
    EXPECT_TRUE(ownForm().txtPSW->text().isEmpty());
    m_signIn->setwindowFrameWithLoginType(LoginView::OwnAccount);
    EXPECT_TRUE(eventually([&] { return ownForm().txtPSW->text() == u"vesk1234"; }, 5'000));

    // Unticked: the kept one goes at once, and a sign-in keeps none (one kept since is removed).
    ownForm().btnSavePassword->click();
    EXPECT_FALSE(m_keyring.secrets.contains(key));
    // A secret planted here shows that a sign-in with the box unticked removes whatever is kept
    // under the key.
    m_keyring.secrets[key] = QStringLiteral("kept elsewhere");
    ASSERT_TRUE(signInOnTheForm(false));
    EXPECT_FALSE(m_keyring.secrets.contains(key));
    m_wiring->login().userLogOut(false);
    m_signIn->setwindowFrameWithLoginType(LoginView::OwnAccount);
    EXPECT_EQ(ownForm().txtName->text(), QStringLiteral("demo"));
    // The name is still offered, but no password is filled in.
    EXPECT_TRUE(ownForm().txtPSW->text().isEmpty());
    EXPECT_FALSE(ownForm().btnSavePassword->isChecked());
}

TEST_F(SignInWindow, TheTermsAndPrivacyPagesOpenOverHttps) {
    const RVConfig& config = m_wiring->config();
    const QUrl site(config.serviceHost(QStringLiteral("webhost")));
    // Pairs each page's address with the file name its path must end in.
    const std::pair<QString, const char*> pages[] = {
        {AccountFormLook::termsPage(config), "regterm.html"},
        {AccountFormLook::privacyPage(config), "webterm.html"}};
    for (const auto& [address, page] : pages) {
        SCOPED_TRACE(page);
        const QUrl url(address);
        // The scheme must be https, while the host, port and folder must match the configured
        // webhost.
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.authority(), site.authority());
        EXPECT_EQ(url.path(), site.path() + QLatin1String(page));
    }
}

TEST_F(SignInWindow, MovingBetweenTheViews) {
    LoginChoiceView& choice = *m_signIn->selectLoginView;
    choice.btnRuvoLogin->click();
    EXPECT_EQ(m_signIn->currentView(), LoginView::OwnAccount);
    // The close button shows once there is a view to go back to.
    EXPECT_TRUE(m_signIn->btnClose->isVisible());
    // Escape in the name field goes back to the choice view.
    QTest::keyClick(ownForm().txtName, Qt::Key_Escape);
    EXPECT_EQ(m_signIn->currentView(), LoginView::Choice);
    EXPECT_EQ(m_wiring->login().visibleForm(), Form::Choice);

    choice.btnRegistered->click();
    EXPECT_EQ(m_signIn->currentView(), LoginView::Registration);
    EXPECT_EQ(m_wiring->login().visibleForm(), Form::Registration);
    expectBoxCentred({320, 444});
    // Back from registration goes to the own-account form, while the close button below returns to
    // the choice view.
    registration().btnBack->click();
    EXPECT_EQ(m_signIn->currentView(), LoginView::OwnAccount);
    ownForm().btnRegistered->click();
    EXPECT_EQ(m_signIn->currentView(), LoginView::Registration);
    m_signIn->btnClose->click();
    EXPECT_EQ(m_signIn->currentView(), LoginView::Choice);
    // On the choice view, the close action keeps the window shown.
    m_signIn->windowCloseAction();  // nothing further back
    EXPECT_EQ(m_signIn->currentView(), LoginView::Choice);
    EXPECT_TRUE(m_signIn->isShown());

    // Escape on the choice view puts the window away; the title bar's name brings it back.
    QTest::keyClick(m_signIn, Qt::Key_Escape);
    EXPECT_FALSE(m_signIn->isShown());
    // When nobody is signed in, clicking the name in the title bar shows the window again, on the
    // choice view.
    m_controller->window().txtUserName->click();
    EXPECT_TRUE(m_signIn->isShown());
    EXPECT_EQ(m_signIn->currentView(), LoginView::Choice);

    // The cover follows the main window's size, the box stays centred.
    m_controller->window().resize(1300, 820);
    // The cover is resized to match the main window, and the box stays centred at the same size.
    EXPECT_EQ(m_signIn->size(), m_controller->window().size());
    expectBoxCentred({320, 444});
}

TEST_F(SignInWindow, TheRegistrationFormChecksWhatWasTyped) {
    m_signIn->setwindowFrameWithLoginType(LoginView::Registration);
    RVRuvoRegisteredView& form = registration();
    // The agreement starts ticked, so the register button starts enabled.
    EXPECT_TRUE(form.btnRead->isChecked());
    EXPECT_TRUE(form.btnLogin->isEnabled());
    EXPECT_TRUE(form.btnMessage->isVisible());
    EXPECT_FALSE(form.txtTimer->isVisible());

    // Thirteen digits are typed, but the field keeps 11 and groups them 3-4-4; phoneNumber gives
    // them back without the dashes.
    type(form.txtNumber, QStringLiteral("1381234567899"));
    EXPECT_EQ(form.txtNumber->text(), QStringLiteral("138-1234-5678"));
    EXPECT_EQ(form.phoneNumber(), QStringLiteral("13812345678"));

    struct Case {
        const char* number;
        const char* nickname;
        const char* password;
        const char* message;
    };
    // Each row breaks one rule. "abc" is all letters, but it gets the length message, so length is
    // checked before the all-letters rule; the last row is valid except that no code was
    // requested.
    const Case cases[] = {
        {"14412345678", "新朋友", "abc12345", "请输入符合规范的中国大陆手机号码。"},
        {"13812345678", "a", "abc12345", "昵称长度不符合规范，请重新输入。"},
        {"13812345678", "Ruvo_fan", "abc12345", "昵称含有不符合规范的字符或词语，请重新输入。"},
        {"13812345678", "新朋友", "123456", "密码不允许纯数字"},
        {"13812345678", "新朋友", "abcdef", "密码不允许纯字母"},
        {"13812345678", "新朋友", "abc", "密码长度不符合规范，请重新输入。"},
        {"13812345678", "新朋友", "abc12345", "未发送短信验证码"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        type(form.txtNumber, QString::fromUtf8(c.number));
        type(form.txtName, QString::fromUtf8(c.nickname));
        type(form.txtPSW, QString::fromUtf8(c.password));
        form.txtError->hide();
        pressReturnIn(form.txtPSW);
        // These checks are made in the form without a service round trip, so the message is
        // checked at once, without waiting.
        ASSERT_TRUE(form.txtError->isVisible());
        EXPECT_EQ(form.txtError->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(form.txtError->toolTip(), QString::fromUtf8(c.message));
    }

    // Without the agreement the register button is off and Return does nothing.
    form.btnRead->click();
    EXPECT_FALSE(form.btnLogin->isEnabled());
    form.txtError->hide();
    // Return with the agreement unticked shows no message, which means no check ran.
    pressReturnIn(form.txtPSW);
    EXPECT_FALSE(form.txtError->isVisible());
    form.btnRead->click();
    EXPECT_TRUE(form.btnLogin->isEnabled());

    // A bad number asks for no code and starts no countdown.
    type(form.txtNumber, QStringLiteral("15412345678"));
    form.btnMessage->click();
    EXPECT_EQ(form.txtError->text(), QStringLiteral("请输入符合规范的中国大陆手机号码。"));
    EXPECT_TRUE(form.btnMessage->isVisible());
    // The bad number is rejected in the form, so the button stays in place and no countdown
    // starts.
    EXPECT_FALSE(form.flow().countdownRunning());
}

TEST_F(SignInWindow, RegistersANewAccountBySmsCodeAndSignsItIn) {
    // A number no earlier run has registered.
    const QString number =
        QStringLiteral("137") + QString::number(QDateTime::currentMSecsSinceEpoch() % 100'000'000)
                                    .rightJustified(8, u'0');
    m_signIn->selectLoginView->btnRegistered->click();
    RVRuvoRegisteredView& form = registration();
    type(form.txtNumber, number);
    type(form.txtName, QStringLiteral("新朋友"));
    type(form.txtPSW, QStringLiteral("abc12345"));
    form.btnMessage->click();
    // Requesting a code swaps the button for the countdown label.
    EXPECT_FALSE(form.btnMessage->isVisible());
    EXPECT_TRUE(form.txtTimer->isVisible());
    // The countdown has ticked at least once within 3 s, and the button stays hidden while it
    // runs.
    ASSERT_TRUE(eventually([&] { return form.txtTimer->text() == u"59s"; }, 3000));
    EXPECT_FALSE(form.btnMessage->isVisible());

    HttpResult sms;
    // Polls the service's control endpoint until it reports a code for this number with status
    // 200.
    ASSERT_TRUE(eventually(
        [&] {
            sms = Http::get(service().baseUrl() + QStringLiteral("__control/sms?mobile=") + number);
            return sms.status == 200;
        },
        10'000));
    const QString code = QJsonDocument::fromJson(sms.body).object().value("code").toString();
    ASSERT_FALSE(code.isEmpty());
    // The code is submitted only once the flow's regTm is set.
    ASSERT_TRUE(eventually([&] { return form.flow().regTm().has_value(); }, 10'000));

    // Leaving the form and coming back keeps the countdown: no second code within the minute.
    form.btnBack->click();
    m_signIn->selectLoginView->btnRegistered->click();
    m_signIn->setwindowFrameWithLoginType(LoginView::Registration);
    EXPECT_FALSE(form.btnMessage->isVisible());
    EXPECT_TRUE(form.txtTimer->isVisible());
    // All fields are typed again, and Return in the code field submits the form.
    type(form.txtNumber, number);
    type(form.txtName, QStringLiteral("新朋友"));
    type(form.txtPSW, QStringLiteral("abc12345"));
    type(form.txtMessageNumber, code);
    pressReturnIn(form.txtMessageNumber);

    // On failure, the form's message is printed to show why.
    ASSERT_TRUE(eventually([&] { return users().loginState() == 1; }, 10'000))
        << form.txtError->text().toStdString();
    // The new account's name is the phone number, while the title bar shows the nickname.
    EXPECT_EQ(users().name(), number.toStdString());
    EXPECT_EQ(m_controller->window().txtUserName->text(), QStringLiteral("新朋友"));
    EXPECT_FALSE(m_signIn->isShown());
    // The countdown stops once the account is signed in.
    EXPECT_FALSE(form.flow().countdownRunning());
}

TEST_F(SignInWindow, AnOutsideAccountSignsInFromItsPage) {
    struct Case {
        QPushButton* button;
        LoginView view;
        QSize size;
        const char* type;
    };
    LoginChoiceView& choice = *m_signIn->selectLoginView;
    // Each provider's page gets its own box size.
    const Case cases[] = {{choice.btnSina, LoginView::Weibo, {780, 389}, "weibo"},
                          {choice.btnWechat, LoginView::Weixin, {620, 600}, "weixin"},
                          {choice.btnQQ, LoginView::QQ, {730, 500}, "qq"}};
    // The web view is only created once an outside account's view is chosen.
    EXPECT_EQ(m_signIn->thirdLoginView->webView(), nullptr);  // no web engine for own accounts
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        c.button->click();
        EXPECT_EQ(m_signIn->currentView(), c.view);
        EXPECT_EQ(m_wiring->login().visibleForm(), Form::OutsidePage);
        expectBoxCentred(c.size);
        RVWebView* page = m_signIn->thirdLoginView->webView();
        ASSERT_NE(page, nullptr);
        bool loaded = false;
        // Connected before the wait; loaded becomes true only on a successful load.
        QObject::connect(page, &RVWebView::loadFinished, page, [&](bool ok) { loaded = ok; });
        ASSERT_TRUE(eventually([&] { return loaded; }, 15'000));
        // The expected address is the webhost, then the transfer path with the provider type and
        // short version, then an empty id.
        const QString expected =
            m_wiring->config().serviceHost(QStringLiteral("webhost")) +
            QStringLiteral("US_NEW/mbox/transfer?t=%1&ver=RVHIFI_MC_%2&id=")
                .arg(QString::fromLatin1(c.type), m_wiring->config().mShortVersion());
        EXPECT_EQ(page->url().toString().toStdString(), expected.toStdString());
        // Weibo and Weixin are cancelled, so QQ, the last case, is the only one that signs in and
        // hides the window.
        if (c.view != LoginView::QQ) {
            // The page's cancel goes back to the choice view.
            page->page()->runJavaScript(QStringLiteral("document.getElementById('cancel').click()"));
            ASSERT_TRUE(eventually([&] { return m_signIn->currentView() == LoginView::Choice; },
                                   15'000));
            continue;
        }
        // Pressing allow on the QQ page completes the sign-in.
        page->page()->runJavaScript(QStringLiteral("document.getElementById('allow').click()"));
        ASSERT_TRUE(eventually([&] { return users().loginState() == 1; }, 15'000));
    }
    // After the QQ sign-in, loginType reads 2.
    EXPECT_EQ(users().loginType(), 2);
    EXPECT_FALSE(m_signIn->isShown());
    EXPECT_NE(m_controller->window().txtUserName->text(), QStringLiteral("未登录"));
}
