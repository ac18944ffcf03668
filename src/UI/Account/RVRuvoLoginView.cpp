/*
 * Builds the own-account sign-in form and keeps it in step with the preferences, the user table
 * and the sign-in controller. The constructor makes the fields and links, writes the two check
 * boxes straight into the preferences, and connects the form-switching links to the chosen signal,
 * then lays everything out in one column. prepare() runs before each showing: it fills the name
 * from the table's most recent own account and stores that account's uid in m_rememberedUid. It
 * then asks the controller for that account's kept password, which comes back through a callback.
 * Editing the name, unticking save-password and that callback all consult m_rememberedUid, which
 * ties a filled password to exactly one account.
 */
#include "RVRuvoLoginView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Account/RVLoginController.h"
#include "Account/UserManager.h"
#include "Common/RVConfig.h"
#include "UI/Account/AccountFormLook.h"

using namespace AccountFormLook;

RVRuvoLoginView::RVRuvoLoginView(RVConfig& config, rvsync::UserManager& users,
                                 RVLoginController& login, QWidget* parent)
    : QWidget(parent), m_config(config), m_users(users), m_login(login) {
    // The sheet set on this widget cascades to every child made below, which is how the helpers'
    // object names pick up their looks.
    setStyleSheet(AccountFormLook::styleSheet());
    txtName = makeField(tr("用户名/手机号"), this);
    txtPSW = makePasswordField(tr("密码"), this);
    btnAutoLogin = new QCheckBox(tr("自动登录"), this);
    btnSavePassword = new QCheckBox(tr("记住密码"), this);
    txtError = makeErrorLine(this);
    btnLogin = makeAction(tr("登录"), this);
    btnFindPassword = makeLink(tr("忘记密码？"), this);
    btnRegistered = makeLink(tr("注册账号"), this);
    btnQQ = makeLink(QStringLiteral("QQ"), this);
    btnSina = makeLink(tr("微博"), this);
    btnWechat = makeLink(tr("微信"), this);
    btnTerms = makeLink(tr("用户协议"), this);
    btnPrivacy = makeLink(tr("隐私政策"), this);

    connect(btnLogin, &QPushButton::clicked, this, &RVRuvoLoginView::submit);
    // The preference is written on each click rather than on submit, so leaving the form without
    // signing in still keeps the choice; clicked is not emitted by setChecked, so prepare()
    // filling the box does not write it back.
    connect(btnAutoLogin, &QCheckBox::clicked, this,
            [this](bool checked) { m_config.setMAutoLogin(checked); });
    connect(btnSavePassword, &QCheckBox::clicked, this, &RVRuvoLoginView::savePasswordToggled);
    // A kept password belongs to the name it was filled in for, never to another one.
    connect(txtName, &QLineEdit::textEdited, this, [this] {
        // textEdited fires only on typing, not on setText, so prepare() filling the name does not
        // clear anything; with no remembered account there is no kept password to drop.
        if (m_rememberedUid.isEmpty()) return;
        m_rememberedUid.clear();
        txtPSW->clear();
    });
    // These three links get pages built from the configuration and are not connected to chosen.
    opensInBrowser(btnFindPassword, passwordResetPage(config));
    opensInBrowser(btnTerms, termsPage(config));
    opensInBrowser(btnPrivacy, privacyPage(config));
    const std::pair<QPushButton*, LoginView> choices[] = {{btnRegistered, LoginView::Registration},
                                                          {btnQQ, LoginView::QQ},
                                                          {btnSina, LoginView::Weibo},
                                                          {btnWechat, LoginView::Weixin}};
    // The init-capture copies the structured binding into the lambda, since a binding cannot be
    // captured directly in C++17; each link then emits chosen with its own view.
    for (const auto& [button, view] : choices)
        connect(button, &QPushButton::clicked, this, [this, view = view] { emit chosen(view); });

    auto* options = new QHBoxLayout;
    options->addWidget(btnAutoLogin);
    options->addStretch();
    options->addWidget(btnSavePassword);
    auto* below = new QHBoxLayout;
    below->addWidget(btnFindPassword);
    below->addStretch();
    below->addWidget(btnRegistered);
    auto* outside = new QHBoxLayout;
    outside->setSpacing(14);
    auto* others = new QLabel(tr("其他账号"), this);
    others->setObjectName(QStringLiteral("hint"));
    outside->addWidget(others);
    for (QPushButton* button : {btnQQ, btnSina, btnWechat}) outside->addWidget(button);
    outside->addStretch();
    auto* pages = new QHBoxLayout;
    pages->addStretch();
    pages->addWidget(btnTerms);
    pages->addWidget(btnPrivacy);
    pages->addStretch();

    // Top to bottom: title, name, password, options row, error line, then a stretch that pushes
    // the sign-in button and the link rows to the bottom.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 40, 32, 20);
    column->setSpacing(12);
    column->addWidget(makeTitle(tr("vesk账号登录"), this));
    column->addSpacing(10);
    column->addWidget(txtName);
    column->addWidget(txtPSW);
    column->addLayout(options);
    column->addWidget(txtError);
    column->addStretch();
    column->addWidget(btnLogin);
    column->addLayout(below);
    column->addSpacing(6);
    column->addLayout(outside);
    column->addLayout(pages);
}

void RVRuvoLoginView::prepare() {
    // The own account the table saved last, with its password when it is kept.
    const std::optional<rvsync::CUserInfo> recent = m_users.recentUser();
    // Only an entry of user type 0 that has a name counts as an own account; anything else leaves
    // the name empty and m_rememberedUid empty, so no kept password is asked for below.
    const bool own = recent && recent->GetUserType() == 0 && recent->GetUserName();
    m_rememberedUid = own ? QString::fromStdString(recent->GetUserUid()) : QString();
    txtName->setText(own ? QString::fromStdString(*recent->GetUserName()) : QString());
    txtPSW->clear();
    txtError->hide();
    btnAutoLogin->setChecked(m_config.mAutoLogin());
    btnSavePassword->setChecked(m_config.mSavePassword());
    (txtName->text().isEmpty() ? txtName : txtPSW)->setFocus();
    if (m_rememberedUid.isEmpty()) return;
    // The callback checks the QPointer to see whether the form still exists, compares the copied
    // uid to see whether another prepare() or a name edit has changed the account, and checks the
    // password field to see whether something was typed.
    m_login.readKeptPassword(
        m_rememberedUid, [form = QPointer(this), uid = m_rememberedUid](const QString& secret) {
            // Offered only while the form still shows that account and nothing was typed.
            if (!form || form->m_rememberedUid != uid || !form->txtPSW->text().isEmpty()) return;
            form->txtPSW->setText(secret);
        });
}

// Unticking also unticks automatic sign-in; setChecked emits no clicked, so that preference is
// written here by hand. It also drops the filled account's kept password. Ticking only records the
// choice.
void RVRuvoLoginView::savePasswordToggled(bool checked) {
    if (!checked) {
        btnAutoLogin->setChecked(false);
        m_config.setMAutoLogin(false);
        if (!m_rememberedUid.isEmpty()) m_login.forgetPassword(m_rememberedUid);
    }
    m_config.setMSavePassword(checked);
}

// An empty name is reported before an empty password, so one message shows at a time; with both
// filled, the old error is hidden and the controller gets the texts as typed.
void RVRuvoLoginView::submit() {
    if (txtName->text().isEmpty()) {
        showError(tr("还没有输入登录名哦"));
        return;
    }
    if (txtPSW->text().isEmpty()) {
        showError(tr("还没有输入密码哦"));
        return;
    }
    txtError->hide();
    m_login.ruvoLoginWithUserInfo(txtName->text(), txtPSW->text());
}

void RVRuvoLoginView::showError(const QString& text) {
    AccountFormLook::showError(txtError, text);
}
