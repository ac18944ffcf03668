/*
 * Builds the registration form and hands what is typed to the registration flow, which does the
 * checks, the requests and the countdown. The number field is reformatted as it changes, and its
 * digits are kept in m_phoneNumber; the send-code and register calls get these digits, not the
 * field's text. The flow reports back through two signals: error texts go to the error line, and
 * countdown labels swap the send button for the timer. prepare() empties the fields before each
 * showing but takes the button-or-timer choice from the flow, so a running countdown lasts across
 * hiding and showing the form.
 */
#include "RVRuvoRegisteredView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Account/InputFormatters.h"
#include "Account/RegistrationFlow.h"
#include "Common/RVConfig.h"
#include "UI/Account/AccountFormLook.h"

using namespace AccountFormLook;

RVRuvoRegisteredView::RVRuvoRegisteredView(RVConfig& config, RegistrationFlow& flow,
                                           QWidget* parent)
    : QWidget(parent), m_flow(flow) {
    setStyleSheet(AccountFormLook::styleSheet());
    txtNumber = makeField(tr("请输入中国大陆11位手机号码"), this);
    txtName = makeField(tr("昵称，2~16位中文、英文、数字等"), this);
    // The rule is too long for a placeholder in a 320-point box: it stays in sight below.
    txtPSW = makePasswordField(tr("设置密码"), this);
    txtPasswordRule = new QLabel(tr("6~16位，需组合字母、数字或者符号"), this);
    txtPasswordRule->setObjectName(QStringLiteral("hint"));
    txtPasswordRule->setWordWrap(true);
    txtMessageNumber = makeField(tr("短信验证码"), this);
    btnMessage = new QPushButton(tr("获取验证码"), this);
    btnMessage->setObjectName(QStringLiteral("choice"));
    btnMessage->setCursor(Qt::PointingHandCursor);
    // The send button and the timer take turns in the same spot, and both are 96 wide so the code
    // field does not resize when they swap.
    btnMessage->setFixedWidth(96);
    txtTimer = new QLabel(this);
    txtTimer->setObjectName(QStringLiteral("hint"));
    txtTimer->setAlignment(Qt::AlignCenter);
    txtTimer->setFixedWidth(96);
    txtTimer->hide();
    btnRead = new QCheckBox(tr("我已阅读并同意"), this);
    btnTerms = makeLink(tr("用户协议"), this);
    btnPrivacy = makeLink(tr("隐私政策"), this);
    btnLogin = makeAction(tr("注册并登录"), this);
    btnBack = makeLink(tr("已有账号，去登录"), this);
    txtError = makeErrorLine(this);

    // textChanged also fires on setText, so numberEdited runs again on its own reformatted text;
    // that second pass sets nothing when formatting gives the shown text back unchanged.
    connect(txtNumber, &QLineEdit::textChanged, this, &RVRuvoRegisteredView::numberEdited);
    connect(btnMessage, &QPushButton::clicked, this, &RVRuvoRegisteredView::sendPhoneMessage);
    connect(btnLogin, &QPushButton::clicked, this, &RVRuvoRegisteredView::registeredAndLogIn);
    // toggled keeps the register button's enabled state equal to the box's checked state after
    // each change.
    connect(btnRead, &QCheckBox::toggled, btnLogin, &QPushButton::setEnabled);  // readProtocol
    connect(btnBack, &QPushButton::clicked, this, [this] { emit chosen(LoginView::OwnAccount); });
    opensInBrowser(btnTerms, termsPage(config));
    opensInBrowser(btnPrivacy, privacyPage(config));
    connect(&m_flow, &RegistrationFlow::errorText, this, &RVRuvoRegisteredView::showError);
    connect(&m_flow, &RegistrationFlow::countdownChanged, this,
            &RVRuvoRegisteredView::countdownChanged);

    auto* code = new QHBoxLayout;
    code->setSpacing(8);
    code->addWidget(txtMessageNumber);
    code->addWidget(btnMessage);
    code->addWidget(txtTimer);
    auto* agreement = new QHBoxLayout;
    agreement->setSpacing(2);
    agreement->addWidget(btnRead);
    agreement->addWidget(btnTerms);
    agreement->addWidget(btnPrivacy);
    agreement->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 36, 32, 20);
    column->setSpacing(10);
    column->addWidget(makeTitle(tr("注册vesk账号"), this));
    column->addSpacing(6);
    column->addWidget(txtNumber);
    column->addWidget(txtName);
    column->addWidget(txtPSW);
    // The negative spacing pulls the rule up toward the password field so it reads as that field's
    // note.
    column->addSpacing(-6);
    column->addWidget(txtPasswordRule);
    column->addLayout(code);
    column->addLayout(agreement);
    column->addWidget(txtError);
    column->addStretch();
    column->addWidget(btnLogin);
    column->addWidget(btnBack, 0, Qt::AlignHCenter);
}

void RVRuvoRegisteredView::prepare() {
    // Clearing the number field also runs numberEdited; m_phoneNumber is then cleared explicitly,
    // so it is empty whatever formatting an empty text gives.
    for (QLineEdit* field : {txtNumber, txtName, txtPSW, txtMessageNumber}) field->clear();
    m_phoneNumber.clear();
    txtError->hide();
    // A countdown still running keeps the send button hidden: leaving the
    // form and coming back must not allow a second code within the minute.
    const bool counting = m_flow.countdownRunning();
    txtTimer->setVisible(counting);
    btnMessage->setVisible(!counting);
    // toggled fires only when the state changes, so an already checked box would not re-enable the
    // button; it is enabled directly as well.
    btnRead->setChecked(true);
    btnLogin->setEnabled(true);
    txtNumber->setFocus();
}

void RVRuvoRegisteredView::numberEdited(const QString& typed) {
    // For 13812345678 the field shows 138-1234-5678 while m_phoneNumber keeps only the digits.
    const PhoneNumberText number = formatPhoneNumber(typed);
    m_phoneNumber = number.value;
    if (number.shown != typed) txtNumber->setText(number.shown);
}

void RVRuvoRegisteredView::sendPhoneMessage() {
    txtError->hide();
    // The stored digits go to the flow; whether they form a valid number is the flow's to report
    // through errorText.
    m_flow.sendPhoneMessage(m_phoneNumber);
}

void RVRuvoRegisteredView::registeredAndLogIn() {
    if (!btnLogin->isEnabled()) return;  // Return without the agreement
    txtError->hide();
    // All four values are passed as they stand; the flow checks them and answers with an error
    // text or a request.
    m_flow.registeredAndLogIn(m_phoneNumber, txtName->text(), txtPSW->text(),
                               txtMessageNumber->text());
}

// An empty label means the countdown is over: the timer hides and the send button comes back.
void RVRuvoRegisteredView::countdownChanged(const QString& label) {
    txtTimer->setText(label);
    txtTimer->setVisible(!label.isEmpty());
    btnMessage->setVisible(label.isEmpty());
}

void RVRuvoRegisteredView::showError(const QString& text) {
    AccountFormLook::showError(txtError, text);
}
