#pragma once
// The window's alerts: a modal message box over the main window with the
// request's buttons in order (the first is the default, Escape answers the
// last), its texts broken only between clauses. Main thread; blocks in the
// box's modal loop.

#include <QPointer>
#include <QWidget>

#include "Platform/Alerts.h"

class WidgetAlerts : public Alerts {
public:
    void setParentWindow(QWidget* window) { m_parent = window; }
    int ask(const AlertRequest& request) override;

private:
    QPointer<QWidget> m_parent;
};
