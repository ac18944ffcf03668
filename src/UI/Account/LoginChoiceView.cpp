/*
 * Builds the first view of the sign-in box: the app mark, name and tagline at the top, the two
 * main buttons, and a centred row of link buttons for outside accounts. Each button is paired with
 * a LoginView value, and a click emits chosen with that value; switching views is left to whoever
 * listens.
 */
#include "LoginChoiceView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "UI/Account/AccountFormLook.h"
#include "UI/Widgets/RVButton.h"

namespace {

constexpr int kMarkSize = 64;

// The application's mark, drawn at the screen's scale so it stays sharp.
QLabel* appMark(QWidget* parent) {
    // The pixmap is drawn in device pixels and then tagged with the ratio, e.g. 128x128 at a ratio
    // of 2.0, laid out as 64x64.
    const qreal scale = qApp->devicePixelRatio();
    QPixmap picture(QSize(kMarkSize, kMarkSize) * scale);
    // A new pixmap's content is undefined, so it is cleared to transparent before the SVG is drawn
    // over it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QSvgRenderer(imagePath(QStringLiteral("app"))).render(&painter);
    // Painting has to finish before the ratio is set and the pixmap is handed to the label.
    painter.end();
    picture.setDevicePixelRatio(scale);
    auto* mark = new QLabel(parent);
    mark->setPixmap(picture);
    mark->setFixedSize(kMarkSize, kMarkSize);
    return mark;
}

}  // namespace

LoginChoiceView::LoginChoiceView(QWidget* parent) : QWidget(parent) {
    setStyleSheet(AccountFormLook::styleSheet());
    btnRuvoLogin = AccountFormLook::makeAction(tr("vesk账号登录"), this);
    // Named "choice" to get the outlined secondary look instead of the accent one.
    btnRegistered = new QPushButton(tr("注册"), this);
    btnRegistered->setObjectName(QStringLiteral("choice"));
    btnRegistered->setCursor(Qt::PointingHandCursor);
    btnQQ = AccountFormLook::makeLink(QStringLiteral("QQ"), this);
    btnSina = AccountFormLook::makeLink(tr("微博"), this);
    btnWechat = AccountFormLook::makeLink(tr("微信"), this);

    const std::pair<QPushButton*, LoginView> choices[] = {
        {btnRuvoLogin, LoginView::OwnAccount}, {btnRegistered, LoginView::Registration},
        {btnQQ, LoginView::QQ},                {btnSina, LoginView::Weibo},
        {btnWechat, LoginView::Weixin}};
    for (const auto& [button, view] : choices)
        connect(button, &QPushButton::clicked, this, [this, view = view] { emit chosen(view); });

    auto* name = AccountFormLook::makeTitle(QStringLiteral("vesk"), this);
    auto* tagline = new QLabel(tr("无损音乐，随时聆听"), this);
    tagline->setObjectName(QStringLiteral("hint"));
    auto* others = new QLabel(tr("其他账号登录"), this);
    others->setObjectName(QStringLiteral("hint"));
    auto* outside = new QHBoxLayout;
    outside->setSpacing(18);
    outside->addStretch();
    for (QPushButton* button : {btnQQ, btnSina, btnWechat}) outside->addWidget(button);
    outside->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 48, 32, 28);
    column->setSpacing(12);
    column->addWidget(appMark(this), 0, Qt::AlignHCenter);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addWidget(tagline, 0, Qt::AlignHCenter);
    column->addStretch();
    column->addWidget(btnRuvoLogin);
    column->addWidget(btnRegistered);
    column->addSpacing(18);
    column->addWidget(others, 0, Qt::AlignHCenter);
    column->addLayout(outside);
}
