/*
 * Draws a QAbstractButton from SVG resources and picks the picture on each paint. The picture is
 * either the image name with an _up, _hover or _down suffix, or the fixed pictures given to
 * updateButtonImage. The enter and leave handlers keep the pointer flag that the hover picture
 * needs, and the tool tip also serves as the accessible name.
 */
#include "RVButton.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "UI/Widgets/FocusRing.h"

QString imagePath(const QString& picture) {
    return QStringLiteral(":/images/%1.svg").arg(picture);
}

RVButton::RVButton(const QString& imageName, QWidget* parent)
    : QAbstractButton(parent), m_name(imageName) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void RVButton::setImageName(const QString& name) {
    m_name = name;
    m_hoverAction = true;
    update();
}

void RVButton::updateButtonImage(const QString& picture, const QString& pressedPicture) {
    m_fixed = picture;
    m_fixedPressed = pressedPicture;
    m_hoverAction = false;
    update();
}

QString RVButton::currentPicture() const {
    // With fixed pictures, the pressed one is used while the button is held, but only if one was
    // given. Otherwise, for the name "play", held gives "play_down", hovered and enabled gives
    // "play_hover", and anything else gives "play_up".
    if (!m_hoverAction) return isDown() && !m_fixedPressed.isEmpty() ? m_fixedPressed : m_fixed;
    if (isDown()) return m_name + QStringLiteral("_down");
    if (m_entered && isEnabled()) return m_name + QStringLiteral("_hover");
    return m_name + QStringLiteral("_up");
}

bool RVButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTipChange) setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

// Space is left to the base class, while Return and Enter click at once.
void RVButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void RVButton::enterEvent(QEnterEvent* event) {
    if (isEnabled()) m_entered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RVButton::leaveEvent(QEvent* event) {
    m_entered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RVButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.35);
    QSvgRenderer renderer(imagePath(currentPicture()));
    const int side = std::min(width(), height());
    // The picture fills a centred square: a 40 by 28 button gives side 28 at x 6. The ring's
    // radius of side/2 makes the ring a circle.
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    renderer.render(&painter, box);
    // Reset here so the focus ring is not dimmed along with a disabled picture.
    painter.setOpacity(1.0);
    FocusRing::paint(painter, *this, box, side / 2.0);
}
