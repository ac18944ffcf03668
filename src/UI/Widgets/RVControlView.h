#pragma once
// The rounded dark panel behind a group of the control bar's controls: its
// area clipped to a rounded rectangle (radius 5) filled with 24/24/24, then
// its children. Main thread (a widget).

#include <QWidget>

class RVControlView : public QWidget {
    Q_OBJECT

public:
    explicit RVControlView(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
