#pragma once
// Modal alerts and confirmations, behind one seam: the window shows them as
// dialogs, vesk-cli asks on the terminal, tests answer them from a script.
// Main thread only; ask() blocks until the user has answered (the window
// runs a modal loop, a test's answer is immediate).

#include <QString>
#include <QStringList>

struct AlertRequest {
    QString message;          // the alert's title line
    QString informativeText;  // the sentence under it
    QStringList buttons;      // in the order they are added; the first is the default
};

class Alerts {
public:
    virtual ~Alerts() = default;
    // The index in `buttons` of the answer; -1 when the alert was dismissed.
    virtual int ask(const AlertRequest& request) = 0;
};
