#pragma once
// Gives plain Space to the focused control that Space presses (buttons, check
// boxes, radio buttons, combo boxes, the cover) and to a focused web page
// (which scrolls or presses its focused element), before any window shortcut
// on Space sees it. Elsewhere Space stays the window's. Installs itself on the
// application while it lives. Main thread.

#include <QObject>

class SpaceToFocusedControl : public QObject {
    Q_OBJECT

public:
    explicit SpaceToFocusedControl(QObject* parent = nullptr);
    ~SpaceToFocusedControl() override;

    // Whether Space pressed on `widget` belongs to the widget.
    static bool takesSpace(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
