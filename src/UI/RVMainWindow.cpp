/*
 * Builds the main window's widget tree. On the left is a fixed-width sidebar: the brand row above
 * the outline view. On the right are the title bar, a 1 px rule and the stacked main area, and the
 * control bar runs across the full width underneath. The background picture is mainBox's first
 * page. Views added later through showInMainBox are re-chained into the tab order after the
 * user-name button. The window also lets Return and Enter click the focused button, and it emits
 * closing before it accepts a close.
 */
#include "RVMainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "UI/ImageLoader.h"

namespace {

// Window colour behind every child that does not paint its own background.
const QColor kBackground(24, 24, 24);

// A 1 px rule, darker than the background, between the window's areas: 1 px wide when vertical, 1
// px high otherwise.
QWidget* separator(QWidget* parent, bool vertical) {
    auto* line = new QWidget(parent);
    // Without autoFillBackground the palette's Window colour would not be painted and the rule
    // would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(11, 11, 11));
    line->setPalette(palette);
    if (vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

// The sidebar's top row: the application icon and its name, drawn larger and semi-bold,
// left-aligned, with a stretch taking up the rest of the row.
QWidget* brand(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedHeight(56);
    auto* icon = new QLabel(box);
    icon->setFixedSize(24, 24);
    // The device pixel ratio is passed so the 24×24 icon is sharp on high-density screens.
    icon->setPixmap(
        ImageLoader::picture(QStringLiteral("app"), {24, 24}, box->devicePixelRatioF()));
    auto* name = new QLabel(QStringLiteral("vesk"), box);
    QFont font = name->font();
    // The name is 1.35 times the default point size, with 4 % wider letter spacing.
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    name->setFont(font);
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, QColor(236, 236, 240));
    name->setPalette(palette);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(20, 8, 10, 4);
    row->setSpacing(9);
    row->addWidget(icon);
    row->addWidget(name);
    row->addStretch();
    return box;
}

}  // namespace

// Builds the rows from the inside out: sidebar, title bar, then the main column on the right. The
// middle row joins sidebar and main column, and the outer column stacks the middle row over the
// control bar. Only the outer column has zero margins.
RVMainWindow::RVMainWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("vesk"));
    setMinimumSize(960, 620);
    resize(1180, 760);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::WindowText, QColor(200, 200, 206));
    palette.setColor(QPalette::ButtonText, QColor(200, 200, 206));
    setPalette(palette);

    sidebarOutlineView = new RVSelectTableView(this);
    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(196);
    auto* sideColumn = new QVBoxLayout(sidebar);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);
    sideColumn->addWidget(brand(sidebar));
    sideColumn->addWidget(sidebarOutlineView, 1);

    btnPreviousView = new RVButton(QStringLiteral("left"), this);
    btnPreviousView->setToolTip(tr("显示上一页"));
    btnNextView = new RVButton(QStringLiteral("right"), this);
    btnNextView->setToolTip(tr("显示下一页"));
    btnReload = new RVButton(QStringLiteral("refresh"), this);
    btnReload->setToolTip(tr("刷新页面"));
    for (RVButton* b : {btnPreviousView, btnNextView, btnReload}) b->setFixedSize(26, 26);
    imageHeader = new QLabel(this);
    imageHeader->setFixedSize(30, 30);
    txtUserName = new QToolButton(this);
    txtUserName->setAutoRaise(true);
    txtUserName->setCursor(Qt::PointingHandCursor);
    // TabFocus only: the button takes focus from Tab but not from a click.
    txtUserName->setFocusPolicy(Qt::TabFocus);
    txtUserName->setText(tr("未登录"));
    // The focus border is the only sign of keyboard focus on this flat button; the transparent
    // border keeps the size the same when it appears.
    txtUserName->setStyleSheet(
        QStringLiteral("QToolButton { color: rgb(200,200,206); border: 1px solid transparent;"
                       " border-radius: 4px; padding: 2px 4px; }"
                       "QToolButton:hover { color: white; }"
                       "QToolButton:focus { border-color: rgb(217,47,59); }"));
    auto* titleBar = new QWidget(this);
    titleBar->setFixedHeight(52);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(14, 8, 18, 8);
    titleRow->setSpacing(6);
    titleRow->addWidget(btnPreviousView);
    titleRow->addWidget(btnNextView);
    titleRow->addSpacing(4);
    titleRow->addWidget(btnReload);
    titleRow->addStretch();
    titleRow->addWidget(imageHeader);
    titleRow->addWidget(txtUserName);

    // Pages added later are stacked behind the background label, which stays at index 0.
    mainBox = new QStackedWidget(this);
    imgViewBackground = new QLabel(this);
    imgViewBackground->setAlignment(Qt::AlignCenter);
    imgViewBackground->setPixmap(
        ImageLoader::picture(QStringLiteral("background"), {200, 200}, devicePixelRatioF()));
    mainBox->addWidget(imgViewBackground);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(titleBar);
    right->addWidget(separator(this, false));
    right->addWidget(mainBox, 1);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(sidebar);
    middle->addWidget(separator(this, true));
    middle->addLayout(right, 1);

    bottomBarView = new ControlBar(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stretch 1 gives the middle row all extra height; the control bar keeps its own height.
    column->addLayout(middle, 1);
    column->addWidget(bottomBarView);
}

// The layout places the menu bar above everything else and takes its height away from the rows
// below.
void RVMainWindow::setMenuBar(QWidget* menuBar) {
    layout()->setMenuBar(menuBar);
}

void RVMainWindow::showInMainBox(QWidget* view) {
    // A view is added to mainBox only once, and mainBox becomes its parent widget.
    if (mainBox->indexOf(view) < 0) mainBox->addWidget(view);
    placeInTabOrder(view);  // again: a view may have made more of its controls
    mainBox->setCurrentWidget(view);
}

// Tab reads the title bar, then the view, then the control bar; a view made after the
// window would otherwise come last.
void RVMainWindow::placeInTabOrder(QWidget* view) {
    // Collects the view, then its descendants in focus-chain order, keeping only those that take
    // focus from Tab. The walk ends when the chain comes back round to the view.
    QList<QWidget*> stops;
    if (view->focusPolicy() & Qt::TabFocus) stops << view;
    for (QWidget* next = view->nextInFocusChain(); next != view; next = next->nextInFocusChain())
        if (view->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus)) stops << next;
    // The chain starts from the title bar's last stop, so Tab goes from the name button into the
    // view.
    QWidget* previous = txtUserName;
    for (QWidget* stop : stops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

// Space plays and pauses from anywhere, so Return and Enter press the focused button.
void RVMainWindow::keyPressEvent(QKeyEvent* event) {
    // Only a focused button inside this window is pressed, and only while it is enabled. Every
    // other key, or a Return with no such button, goes to the default handling.
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (press && button && button->isEnabled() && isAncestorOf(button)) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Emitted before the close is accepted, so listeners can act while the window is still whole.
void RVMainWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
}
