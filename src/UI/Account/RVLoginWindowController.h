#pragma once
// The sign-in window over the main window: a cover that dims and blocks the
// main window's content, with the sign-in box centred on it. The box shows
// one view at a time (choice, own-account form, registration form, outside
// account page) at that view's size; Return runs the visible view's default
// action, Escape and the box's close button go back to the choice view
// (Escape on the choice view puts the window away: the user name in the
// main window's title bar brings it back). It
// follows the sign-in controller: hidden when a sign-in completes, shown
// when automatic sign-in failed, failures shown on the form they belong to.
//
// Main thread. A child of the main window (which owns it); it owns its views.

#include <QWidget>

#include "UI/Account/LoginView.h"

class LoginChoiceView;
class QStackedWidget;
class RVButton;
class RVConfig;
class RVLoginController;
class RVRuvoLoginView;
class RVRuvoRegisteredView;
class RVThirdLoginView;
class RegistrationFlow;
namespace rvsync {
class UserManager;
}

class RVLoginWindowController : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        RVConfig* config = nullptr;
        rvsync::UserManager* users = nullptr;
        RVLoginController* login = nullptr;
        RegistrationFlow* registration = nullptr;
    };

    RVLoginWindowController(Environment environment, QWidget* mainWindow);

    // The window the cover lies over (and that owns this one).
    void setParentsWindow(QWidget* window);
    // Shown: the choice view first (nothing changes when already shown).
    void setWindowShow(bool shown);
    bool isShown() const { return isVisible(); }
    void setwindowFrameWithLoginType(LoginView view);
    LoginView currentView() const { return m_view; }
    // Back to the choice view; nothing while it shows.
    void windowCloseAction();

    QWidget* loginBox() const;
    LoginChoiceView* selectLoginView;
    RVRuvoLoginView* ruvoLoginView;
    RVRuvoRegisteredView* ruvoRegisteredView;
    RVThirdLoginView* thirdLoginView;
    RVButton* btnClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followController();
    void coverParent();

    Environment m_environment;
    QWidget* m_box;
    QStackedWidget* m_views;
    LoginView m_view = LoginView::Choice;
};
