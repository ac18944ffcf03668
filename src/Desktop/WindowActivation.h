#pragma once
// org.freedesktop.Application's Activate on the window's bus object: another
// start of vesk asks the window to the front through it, handing along the
// activation token the desktop started it with ("activation-token" in the
// platform data, Wayland's xdg-activation), without which a Wayland
// compositor need not let the window take the focus. Main thread.

#include <QObject>
#include <QString>

#include <functional>

inline constexpr char kWindowObjectPath[] = "/io/github/vesk/Vesk";
inline constexpr char kApplicationInterface[] = "org.freedesktop.Application";
inline constexpr char kActivationTokenKey[] = "activation-token";

class WindowActivation : public QObject {
    Q_OBJECT

public:
    // `activate` gets the token, empty when the caller had none.
    explicit WindowActivation(std::function<void(const QString& token)> activate,
                              QObject* parent = nullptr);
    ~WindowActivation() override;

    // Exports the object on the session bus; false without a bus or when taken.
    bool start();

private:
    bool m_exported = false;
};
