#pragma once
// A button drawn from a named image set ("N_up", "N_hover", "N_down" SVGs in
// the resources): the picture follows the pointer and the mouse button, and
// scales crisply at any device pixel ratio. Tab reaches it (a click leaves
// the focus where it was); Return or Enter then clicks it, and the focus
// mark is drawn around it. Its accessible name is its tool tip, which says
// what a click does. Main thread (a widget).

#include <QAbstractButton>
#include <QString>

class RVButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit RVButton(const QString& imageName = QString(), QWidget* parent = nullptr);

    QString imageName() const { return m_name; }
    // Switches to another image set (and follows the pointer again).
    void setImageName(const QString& name);
    // Fixed pictures that no longer follow the pointer.
    void updateButtonImage(const QString& picture, const QString& pressedPicture = QString());
    bool isEntered() const { return m_entered; }
    // The picture on show now ("play_hover", …).
    QString currentPicture() const;

    QSize sizeHint() const override { return {28, 28}; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_name;
    QString m_fixed;
    QString m_fixedPressed;
    bool m_hoverAction = true;
    bool m_entered = false;
};

// The resource path of a picture by its name ("play_up" → ":/images/play_up.svg").
QString imagePath(const QString& picture);
