/*
 * Runs the sign-in cover over the main window: a full-size child that paints a dim overlay and
 * holds a box with a stacked widget of four views. setwindowFrameWithLoginType is the one place
 * that switches views: it sizes and centres the box from the kViews table, prepares the form, and
 * tells the login controller which form is visible. The controller's signals show and hide the
 * cover and route form errors, and an event filter on the main window keeps the cover at its size.
 */
#include "RVLoginWindowController.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>

#include "Account/RVLoginController.h"
#include "UI/Account/LoginChoiceView.h"
#include "UI/Account/RVRuvoLoginView.h"
#include "UI/Account/RVRuvoRegisteredView.h"
#include "UI/Account/RVThirdLoginView.h"
#include "UI/Widgets/RVButton.h"

namespace {

using Form = RVLoginController::Form;

// One row per view: the box size, the form reported to the login controller, and the page type
// passed to the outside-account view.
struct ViewLook {
    QSize size;
    Form form;
    const char* pageType;  // outside accounts only
};

// By view number: 0-2 outside pages, 3 own account, 4 choice, 5 registration.
const ViewLook kViews[] = {
    {{730, 500}, Form::OutsidePage, "qq"},    {{780, 389}, Form::OutsidePage, "weibo"},
    {{620, 600}, Form::OutsidePage, "weixin"}, {{320, 444}, Form::OwnAccount, nullptr},
    {{320, 444}, Form::Choice, nullptr},       {{320, 444}, Form::Registration, nullptr}};

constexpr int kCloseMargin = 8;

}  // namespace

RVLoginWindowController::RVLoginWindowController(Environment environment, QWidget* mainWindow)
    : QWidget(mainWindow), m_environment(std::move(environment)) {
    setParentsWindow(mainWindow);
    setFocusPolicy(Qt::StrongFocus);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("loginBox"));
    // Needed for a plain QWidget to paint the background and border from its style sheet.
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(
        QStringLiteral("#loginBox { background: rgb(26,26,26); border: 1px solid rgb(52,52,58);"
                       " border-radius: 8px; }"));
    m_views = new QStackedWidget(m_box);
    RVConfig& config = *m_environment.config;
    RVLoginController& login = *m_environment.login;
    selectLoginView = new LoginChoiceView(m_views);
    ruvoLoginView = new RVRuvoLoginView(config, *m_environment.users, login, m_views);
    ruvoRegisteredView = new RVRuvoRegisteredView(config, *m_environment.registration, m_views);
    thirdLoginView = new RVThirdLoginView(config, login, m_views);
    // The casts give the initializer list a single element type.
    for (QWidget* view : {static_cast<QWidget*>(selectLoginView),
                          static_cast<QWidget*>(ruvoLoginView),
                          static_cast<QWidget*>(ruvoRegisteredView),
                          static_cast<QWidget*>(thirdLoginView)})
        m_views->addWidget(view);
    btnClose = new RVButton(QStringLiteral("list_close"), m_box);
    btnClose->setFixedSize(20, 20);
    btnClose->setToolTip(tr("返回"));
    connect(btnClose, &QAbstractButton::clicked, this,
            &RVLoginWindowController::windowCloseAction);
    connect(selectLoginView, &LoginChoiceView::chosen, this,
            &RVLoginWindowController::setwindowFrameWithLoginType);
    connect(ruvoLoginView, &RVRuvoLoginView::chosen, this,
            &RVLoginWindowController::setwindowFrameWithLoginType);
    connect(ruvoRegisteredView, &RVRuvoRegisteredView::chosen, this,
            &RVLoginWindowController::setwindowFrameWithLoginType);
    followController();
}

void RVLoginWindowController::setParentsWindow(QWidget* window) {
    // Removes the filter from the previous parent so only the current window's resizes are
    // followed; in the constructor the parent is already mainWindow, so its filter is removed and
    // installed again.
    if (parentWidget() != nullptr) parentWidget()->removeEventFilter(this);
    setParent(window);  // hidden until shown
    window->installEventFilter(this);  // the cover follows the window's size
}

QWidget* RVLoginWindowController::loginBox() const {
    return m_box;
}

void RVLoginWindowController::followController() {
    RVLoginController& login = *m_environment.login;
    connect(&login, &RVLoginController::signedIn, this, [this] { setWindowShow(false); });
    connect(&login, &RVLoginController::showWindowRequested, this,
            [this] { setWindowShow(true); });
    connect(&login, &RVLoginController::choiceRequested, this,
            [this] { setwindowFrameWithLoginType(LoginView::Choice); });
    connect(&login, &RVLoginController::formError, this,
            [this](RVLoginController::Form form, const QString& text) {
                if (form == Form::OwnAccount) ruvoLoginView->showError(text);
                if (form == Form::Registration) ruvoRegisteredView->showError(text);
            });
}

void RVLoginWindowController::setWindowShow(bool shown) {
    // Showing while already shown does nothing, so the visible view is not reset to the choice
    // view.
    if (shown == isVisible()) return;
    if (!shown) {
        hide();
        // The controller is told that no form shows, and only when it thinks one does.
        if (m_environment.login->visibleForm() != Form::None)
            m_environment.login->setVisibleForm(Form::None);
        return;
    }
    // The cover takes the window's size first, so the box is centred on the new size.
    coverParent();
    setwindowFrameWithLoginType(LoginView::Choice);
    raise();
    show();
    setFocus();
}

void RVLoginWindowController::setwindowFrameWithLoginType(LoginView view) {
    // Indexes the table by the enum's value, so the kViews rows must stay in LoginView order.
    const ViewLook& look = kViews[int(view)];
    m_view = view;
    m_box->setFixedSize(look.size);
    m_views->setGeometry(m_box->rect());
    // Centres the box, e.g. a 1000x700 cover and a 320x444 box place it at (340, 128).
    m_box->move((width() - look.size.width()) / 2, (height() - look.size.height()) / 2);
    // Top-right corner inside the box, e.g. x = 320 - 20 - 8 = 292 and y = 8 for the 320-wide
    // views.
    btnClose->move(look.size.width() - btnClose->width() - kCloseMargin, kCloseMargin);
    btnClose->setVisible(view != LoginView::Choice);
    // Keeps the close button above the stacked views that share the box.
    btnClose->raise();
    switch (view) {
        case LoginView::OwnAccount:
            ruvoLoginView->prepare();
            m_views->setCurrentWidget(ruvoLoginView);
            break;
        case LoginView::Registration:
            ruvoRegisteredView->prepare();
            m_views->setCurrentWidget(ruvoRegisteredView);
            break;
        case LoginView::Choice:
            m_views->setCurrentWidget(selectLoginView);
            setFocus();
            break;
        default:
            // The three outside-account views share one widget, which loads the page type from the
            // table.
            thirdLoginView->loadPageOfType(QString::fromLatin1(look.pageType));
            m_views->setCurrentWidget(thirdLoginView);
    }
    // Reported after the switch, so the controller learns of the form only once it is prepared and
    // current.
    m_environment.login->setVisibleForm(look.form);
}

void RVLoginWindowController::windowCloseAction() {
    if (m_view != LoginView::Choice) setwindowFrameWithLoginType(LoginView::Choice);
}

void RVLoginWindowController::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return is consumed here in every view; in an outside-account view it does nothing.
            if (m_view == LoginView::Choice)
                setwindowFrameWithLoginType(LoginView::OwnAccount);
            else if (m_view == LoginView::OwnAccount)
                ruvoLoginView->submit();
            else if (m_view == LoginView::Registration)
                ruvoRegisteredView->registeredAndLogIn();
            return;
        case Qt::Key_Escape:
            if (m_view == LoginView::Choice)
                setWindowShow(false);
            else
                windowCloseAction();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void RVLoginWindowController::coverParent() {
    // Follows the parent's rect and re-centres the box at its current size.
    setGeometry(parentWidget()->rect());
    m_box->move((width() - m_box->width()) / 2, (height() - m_box->height()) / 2);
}

bool RVLoginWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Only while visible; a hidden cover catches up through coverParent when it is shown.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        coverParent();
    return QWidget::eventFilter(watched, event);
}

void RVLoginWindowController::paintEvent(QPaintEvent*) {
    // Alpha 150 of 255 lets the main window show through, darkened.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 150));  // the main window, dimmed and blocked
}
