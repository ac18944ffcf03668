#pragma once
// An image button with a title whose colour follows the button's state:
// gold for the lossless mark "无损", greys for any other title, a dimmed
// colour of its kind when disabled. Main thread.

#include "UI/Widgets/RVButton.h"

class RVTitleButton : public RVButton {
    Q_OBJECT

public:
    enum TitleState { Normal = 1, Hover = 2, Pressed = 3 };

    explicit RVTitleButton(const QString& imageName = QString(), QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return text(); }
    void updateTitleState(int state);
    int titleState() const { return m_state; }
    // The colour the title is drawn in now.
    QColor titleColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_state = Normal;
};

// A rounded button with a white title on a faint white fill, darker while
// the pointer is over it. Main thread.
class RVTitleColorButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit RVTitleColorButton(const QString& title = QString(), QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
