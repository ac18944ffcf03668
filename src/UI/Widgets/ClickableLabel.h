#pragma once
// A picture that acts as a button (the control bar's cover): a click, or
// Return, Enter or Space while it has the keyboard focus, emits clicked().
// Tab reaches it; it then shows the focus mark. Screen readers see a button
// named by its accessible name. Main thread (a widget).

#include <QLabel>

class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
