/*
 * Builds the settings page as a scrolling column of cards (account, cache, start-up, desktop,
 * audio output, about) and ties each control to the configuration. The constructor runs the build
 * functions once to make the widgets and their connections. Every show then runs initUI, which
 * loads the stored values into the controls and refreshes the audio signal path. Controls are
 * wired through activated or clicked, which fire only on user action, so initUI's setCurrentIndex
 * and setChecked store nothing and trim nothing. Links and the feedback mail go out through
 * open(), which prefers the injected opener.
 */
#include "RVSettingViewController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Account/UserManager.h"
#include "Common/RVConfig.h"
#include "Platform/Alerts.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Preferences.h"
#include "UI/ImageLoader.h"
#include "UI/Widgets/RVCoverView.h"

namespace {

constexpr int kShortestDocument = 649;
// Serves both as the name label's maximum width and as the width initUI elides the name to, so the
// elided text always fits the label.
constexpr int kNameWidth = 110;
// One step of the cache-size list, in decimal bytes like the "GB" labels: list index i stands for
// (i + 1) × 1,000,000,000 bytes.
constexpr qint64 kCacheStepBytes = 1'000'000'000;

// Grey row caption with a fixed minimum width, so the captions in a grid column line up; when
// labelled is given it becomes that control's buddy.
QLabel* caption(const QString& text, QWidget* parent, QWidget* labelled = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(labelled);
    label->setStyleSheet(QStringLiteral("color: rgb(140,140,148);"));
    label->setMinimumWidth(96);
    return label;
}

// A titled card holding one group of settings.
QWidget* card(const QString& title, QLayout* body) {
    auto* box = new QWidget;
    // The view's style sheet matches this object name to give the card its background and rounded
    // corners.
    box->setObjectName(QStringLiteral("SettingsCard"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 18, 24, 20);
    column->setSpacing(14);
    auto* heading = new QLabel(title, box);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    heading->setStyleSheet(QStringLiteral("color: rgb(236,236,240);"));
    column->addWidget(heading);
    // The body layout is reparented into the card's column, so each card needs a fresh layout of
    // its own.
    column->addLayout(body);
    return box;
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // This object name selects the style-sheet rules that drop the button frame and colour the
    // text like a link.
    button->setObjectName(QStringLiteral("LinkButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    return button;
}

}  // namespace

// m_environment is initialised before the body runs, so the audio panel below reads
// m_environment.audio and not the moved-from parameter.
RVSettingViewController::RVSettingViewController(Environment environment, QWidget* parent)
    : QWidget(parent), m_environment(std::move(environment)) {
    setObjectName(QStringLiteral("SettingsView"));
    // A single style sheet on the view styles all of its descendants, matched by the object names
    // set on the document, the cards and the link buttons.
    setStyleSheet(QStringLiteral(
        "#SettingsView, #SettingsDocument { background: rgb(22,22,24); }"
        "#SettingsCard { background: rgb(32,32,35); border-radius: 8px; }"
        "QLabel, QCheckBox, QRadioButton { color: rgb(220,220,226); }"
        "QComboBox { min-width: 120px; }"
        "QPushButton { background: rgb(48,48,52); color: rgb(230,230,234); border: 1px solid rgb(64,64,70);"
        " border-radius: 4px; padding: 5px 14px; }"
        "QPushButton:hover { background: rgb(58,58,62); }"
        "QPushButton#LinkButton { background: transparent; border: none; color: rgb(200,65,65);"
        " padding: 2px 0; text-align: left; }"
        "QPushButton#LinkButton:hover { color: rgb(235,95,95); }"
        "QScrollArea { border: none; }"));
    auto* document = new QWidget;
    document->setObjectName(QStringLiteral("SettingsDocument"));
    auto* column = new QVBoxLayout(document);
    // The cards never squeeze: the area scrolls instead (and is never lower than 649).
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(36, 28, 36, 28);
    column->setSpacing(16);
    auto* title = new QLabel(tr("设置"), document);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addWidget(buildAccount());
    column->addWidget(buildCache());
    column->addWidget(buildStartup());
    column->addWidget(buildDesktop());
    // The panel is wrapped in a card so it shares the other groups' look; initUI asks it to
    // refresh its signal path on every show.
    audioOutput = new AudioOutputPanel(m_environment.audio);
    auto* audioBody = new QVBoxLayout;
    audioBody->addWidget(audioOutput);
    column->addWidget(card(tr("音频输出"), audioBody));
    column->addWidget(buildAbout());
    // The final stretch takes any spare height when the viewport is taller than the cards, which
    // keeps the cards packed at the top.
    column->addStretch();
    document->setMinimumHeight(std::max(kShortestDocument, column->minimumSize().height()));
    scrollArea = new QScrollArea(this);
    // With a resizable widget the document stretches to fill the viewport; once the viewport is
    // lower than the document's minimum height, the vertical scroll bar takes over.
    scrollArea->setWidgetResizable(true);
    scrollArea->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls; it scrolls to each
    scrollArea->setWidget(document);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scrollArea);
}

QWidget* RVSettingViewController::buildAccount() {
    imageHead = new QLabel;
    imageHead->setFixedSize(64, 64);
    txtName = new QLabel;
    txtName->setMaximumWidth(kNameWidth);
    QFont nameFont = txtName->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.15);
    txtName->setFont(nameFont);
    txtID = new QLabel;
    txtID->setStyleSheet(QStringLiteral("color: rgb(140,140,148);"));
    // Link buttons are made without a parent; adding them to the row, and the row to the card,
    // reparents them.
    btnChangePsw = linkButton(tr("修改密码"), nullptr);
    connect(btnChangePsw, &QPushButton::clicked, this, &RVSettingViewController::changePassword);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch();
    texts->addWidget(txtName);
    texts->addWidget(txtID);
    texts->addStretch();
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(imageHead);
    row->addLayout(texts);
    row->addStretch();
    row->addWidget(btnChangePsw);
    return card(tr("账号"), row);
}

QWidget* RVSettingViewController::buildCache() {
    autoCacheButton = new QRadioButton(tr("自动设置"));
    manualCacheButton = new QRadioButton(tr("手动设置"));
    // The button ids 0 and 1 are also the stored cache-mode values: idClicked passes the id to
    // setCaches, and initUI checks automatic for a stored 0 and manual for anything else.
    m_codeMatrixSet = new QButtonGroup(this);
    m_codeMatrixSet->addButton(autoCacheButton, 0);
    m_codeMatrixSet->addButton(manualCacheButton, 1);
    connect(m_codeMatrixSet, &QButtonGroup::idClicked, this, &RVSettingViewController::setCaches);
    comboBoxCaches = new QComboBox;
    // The items run from "1 GB" up to kCacheSizeChoices GB, so each item's index is one less than
    // its gigabytes, which matches kCacheStepBytes.
    for (int gigabytes = 1; gigabytes <= RVConfig::kCacheSizeChoices; ++gigabytes)
        comboBoxCaches->addItem(QStringLiteral("%1 GB").arg(gigabytes));
    // Lies over the size choice while the size is automatic.
    coverView = new RVCoverView(comboBoxCaches);
    coverView->setToolTip(tr("选择“手动设置”后可以指定缓存空间"));
    // activated fires only on a user's choice, not on initUI's setCurrentIndex, so showing the
    // page neither stores a size nor trims the cache.
    connect(comboBoxCaches, &QComboBox::activated, this,
            [this] { comboBoxSelectionDidChange(comboBoxCaches); });
    btnClearCaches = new QPushButton(tr("清除播放缓存"));
    // clearPlayCache uses both the alerts and the trimmer, so the button stays disabled when
    // either one is missing.
    btnClearCaches->setEnabled(m_environment.alerts != nullptr && bool(m_environment.trimPlayCache));
    connect(btnClearCaches, &QPushButton::clicked, this, &RVSettingViewController::clearPlayCache);
    comboBoxDonloadThread = new QComboBox;
    // The tr call with a count picks the plural form for the number of tracks; index i means i + 1
    // tracks.
    for (int tracks = 1; tracks <= RVConfig::kDownloadParallelismChoices; ++tracks)
        comboBoxDonloadThread->addItem(tr("%n 首", nullptr, tracks));
    connect(comboBoxDonloadThread, &QComboBox::activated, this,
            [this] { comboBoxSelectionDidChange(comboBoxDonloadThread); });

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(20);
    modes->addWidget(autoCacheButton);
    modes->addWidget(manualCacheButton);
    modes->addStretch();
    grid->addWidget(caption(tr("播放缓存"), nullptr), 0, 0);
    grid->addLayout(modes, 0, 1);
    // A caption is its list's label: screen readers name the list by it.
    grid->addWidget(caption(tr("缓存空间"), nullptr, comboBoxCaches), 1, 0);
    auto* size = new QHBoxLayout;
    size->addWidget(comboBoxCaches);
    size->addSpacing(12);
    size->addWidget(btnClearCaches);
    txtCacheCleared = new QLabel;
    txtCacheCleared->setStyleSheet(QStringLiteral("color: rgb(150,150,156);"));
    // Stays hidden until the first clearing, then keeps showing that result while the view lives.
    txtCacheCleared->hide();
    size->addSpacing(10);
    size->addWidget(txtCacheCleared);
    size->addStretch();
    grid->addLayout(size, 1, 1);
    grid->addWidget(caption(tr("同时缓存"), nullptr, comboBoxDonloadThread), 2, 0);
    grid->addWidget(comboBoxDonloadThread, 2, 1, Qt::AlignLeft);
    // Column 1 takes all the spare width, which keeps the controls on the left and column 0 at the
    // captions' width.
    grid->setColumnStretch(1, 1);
    return card(tr("缓存"), grid);
}

QWidget* RVSettingViewController::buildStartup() {
    btnCheckAutoPlay = new QCheckBox(tr("启动后自动播放上次的歌曲"));
    btnCheckAutoLogin = new QCheckBox(tr("启动时自动登录"));
    btnCheckAutoDownload = new QCheckBox(tr("启动后自动继续未完成的缓存"));
    // clicked, unlike toggled, fires only when the user clicks, so initUI's setChecked calls write
    // nothing back.
    connect(btnCheckAutoPlay, &QCheckBox::clicked, this, &RVSettingViewController::autoPlay);
    connect(btnCheckAutoLogin, &QCheckBox::clicked, this, &RVSettingViewController::autoLogin);
    connect(btnCheckAutoDownload, &QCheckBox::clicked, this, &RVSettingViewController::autoDownload);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    column->addWidget(btnCheckAutoPlay);
    column->addWidget(btnCheckAutoLogin);
    column->addWidget(btnCheckAutoDownload);
    return card(tr("启动"), column);
}

QWidget* RVSettingViewController::buildDesktop() {
    btnCheckTrackNotifications = new QCheckBox(tr("窗口不在前台时，切歌显示桌面通知"));
    connect(btnCheckTrackNotifications, &QCheckBox::clicked, this, [this](bool on) {
        // This is written straight to the preferences under the notifier's key, the same store
        // that initUI reads through trackNotificationsOn, rather than through an RVConfig setter.
        m_environment.config->preferences().setValue(QString::fromLatin1(kTrackNotificationsKey), on);
    });
    auto* column = new QVBoxLayout;
    column->addWidget(btnCheckTrackNotifications);
    return card(tr("桌面"), column);
}

QWidget* RVSettingViewController::buildAbout() {
    btnveskProtocol = linkButton(tr("用户协议"), nullptr);
    btnveskPrivacy = linkButton(tr("隐私政策"), nullptr);
    btnSendMessage = new QPushButton(tr("意见反馈"));
    // Without a feedback address the mail button is disabled, so sendMessage is not reached with
    // an empty address.
    btnSendMessage->setEnabled(!m_environment.config->feedbackAddress().isEmpty());
    txtCurrentVersion = new QLabel(tr("当前版本%1").arg(m_environment.config->mShortVersion()));
    txtCurrentVersion->setStyleSheet(QStringLiteral("color: rgb(140,140,148);"));
    connect(btnveskProtocol, &QPushButton::clicked, this, &RVSettingViewController::lookveskProtocol);
    connect(btnveskPrivacy, &QPushButton::clicked, this, &RVSettingViewController::lookveskPrivacy);
    connect(btnSendMessage, &QPushButton::clicked, this, &RVSettingViewController::sendMessage);
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    row->addWidget(txtCurrentVersion);
    row->addStretch();
    row->addWidget(btnveskProtocol);
    row->addWidget(btnveskPrivacy);
    row->addWidget(btnSendMessage);
    return card(tr("关于"), row);
}

void RVSettingViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every show reloads the controls from the configuration, so changes made while the view was
    // hidden appear. The page then opens scrolled to the top.
    initUI();
    scrollArea->verticalScrollBar()->setValue(0);
}

void RVSettingViewController::initUI() {
    RVConfig& config = *m_environment.config;
    const int cacheMode = int(config.mSetCache());
    (cacheMode == 0 ? autoCacheButton : manualCacheButton)->setChecked(true);
    // The cover lies over the size list only in automatic mode, which keeps the list from being
    // chosen.
    coverView->setVisible(cacheMode == 0);
    btnCheckAutoPlay->setChecked(config.mAutoPlay());
    btnCheckAutoLogin->setChecked(config.mAutoLogin());
    btnCheckAutoDownload->setChecked(config.mAutoDownload());
    btnCheckTrackNotifications->setChecked(trackNotificationsOn(config.preferences()));
    // The stored values are list indices: for example, a stored 2 selects "3 GB".
    comboBoxCaches->setCurrentIndex(int(config.mCacheSelect()));
    comboBoxDonloadThread->setCurrentIndex(int(config.mDownloadThread()));
    rvsync::UserManager& users = *m_environment.users;
    m_environment.images->load(imageHead, QString::fromStdString(users.photo()),
                               QStringLiteral("default_header"), true);
    const QString name = QString::fromStdString(users.nickName());
    // The name is elided in the label's own font to kNameWidth; the tool tip keeps the full name.
    txtName->setText(txtName->fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth));
    txtName->setToolTip(name);
    txtID->setText(tr("用户ID:%1").arg(QString::fromStdString(users.uid())));
    audioOutput->updateSignalPath();
}

// column is the button group's id: 0 for automatic, 1 for manual.
void RVSettingViewController::setCaches(int column) {
    m_environment.config->setMSetCache(column);
    coverView->setVisible(column == 0);
}

void RVSettingViewController::autoPlay(bool on) {
    m_environment.config->setMAutoPlay(on);
}

void RVSettingViewController::autoLogin(bool on) {
    m_environment.config->setMAutoLogin(on);
    // Turning auto-login on also turns on saving the password; turning it off leaves that setting
    // as it is.
    if (on) m_environment.config->setMSavePassword(true);
}

void RVSettingViewController::autoDownload(bool on) {
    m_environment.config->setMAutoDownload(on);
}

void RVSettingViewController::clearPlayCache() {
    const int answer = m_environment.alerts->ask(
        {tr("清除播放缓存"),
         tr("播放时留下的临时文件将被删除（正在播放的歌曲除外），缓存管理里的歌曲不受影响。"),
         {tr("清除"), tr("取消")}});
    // ask answers the index of the button pressed. Only 0, the clear button, goes on; cancel or
    // any other answer leaves the cache alone.
    if (answer != 0) return;
    // Trims the play cache to a limit of zero bytes and receives the bytes freed, which are shown
    // in decimal megabytes with one digit: 1,234,567 bytes reads "1.2".
    const qint64 freed = m_environment.trimPlayCache(0);
    txtCacheCleared->setText(freed > 0 ? tr("已清除，释放了 %1 MB")
                                             .arg(double(freed) / 1e6, 0, 'f', 1)
                                       : tr("播放缓存已经是空的"));
    txtCacheCleared->show();
}

void RVSettingViewController::comboBoxSelectionDidChange(QComboBox* box) {
    RVConfig& config = *m_environment.config;
    if (box == comboBoxCaches) {
        // The new index is stored first, and the trim limit is then read back from the
        // configuration: index 2 trims to 3,000,000,000 bytes. The trim happens only when a
        // trimmer was given.
        config.setMCacheSelect(box->currentIndex());
        if (m_environment.trimPlayCache)
            m_environment.trimPlayCache((config.mCacheSelect() + 1) * kCacheStepBytes);
    } else if (box == comboBoxDonloadThread) {
        // The old value is kept so the notification carries the change rather than the new count:
        // going from index 1 to 3 posts +2, and from 3 to 0 posts -3. Index and track count always
        // differ by one, so this index difference equals the change in tracks.
        const qint64 old = config.mDownloadThread();
        config.setMDownloadThread(box->currentIndex());
        NotificationCenter::defaultCenter().post(
            RVDownloadThreadNumberChangeNotification,
            {{QStringLiteral("object"), config.mDownloadThread() - old}});
    }
}

QString RVSettingViewController::webPage(const QString& path, bool secure) const {
    // The web host comes from the configuration's "webhost" service entry.
    QUrl host(m_environment.config->serviceHost(QStringLiteral("webhost")));
    // When secure is set the scheme becomes https, whatever the configured host had; otherwise the
    // host's own scheme is kept.
    if (secure) host.setScheme(QStringLiteral("https"));
    // The path is appended as text with no separator added, so any slash between host and path has
    // to come from the host string.
    return host.toString() + path;
}

void RVSettingViewController::open(const QUrl& address) const {
    // An injected opener takes precedence. Only when none was given does QDesktopServices hand the
    // URL to the desktop's browser or mail program.
    if (m_environment.openUrl) {
        m_environment.openUrl(address);
        return;
    }
    QDesktopServices::openUrl(address);
}

void RVSettingViewController::changePassword() {
    // The password page keeps the configured host's scheme, while the two terms pages below force
    // https.
    open(QUrl(webPage(QStringLiteral("US_NEW/jsp/findPwd.jsp"), false)));
}

void RVSettingViewController::lookveskProtocol() {
    open(QUrl(webPage(QStringLiteral("regterm.html"), true)));
}

void RVSettingViewController::lookveskPrivacy() {
    open(QUrl(webPage(QStringLiteral("webterm.html"), true)));
}

QUrl RVSettingViewController::feedbackMail(const QString& address) {
    const QString text = QStringLiteral("mailto:%1?cc=,&bcc=,&subject=Mac版vesk反馈").arg(address);
    // Everything outside the unreserved characters and "@:?=&," is percent-encoded, so the mailto
    // structure stays literal and the subject's non-ASCII text becomes escapes. fromEncoded then
    // reads the string as already encoded and does not encode it a second time.
    return QUrl::fromEncoded(QUrl::toPercentEncoding(text, "@:?=&,"));
}

void RVSettingViewController::sendMessage() {
    open(feedbackMail(m_environment.config->feedbackAddress()));
}
