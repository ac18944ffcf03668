/*
 * Draws a track with up to three fills and an SVG knob, and turns pointer and key input into
 * values from 0 to 1. valueAt maps a position to a value and knobRect maps a value back to a
 * position; both work over length(), the extent between the radius margins at each end. The
 * program sets values through updatFloatValue, which yields while the knob is held. User input
 * goes through the mouse handlers or setValueByUser, which emit sliderValueChange as the value
 * moves and valueChanged on release, or on every move when continuous.
 */
#include "RVSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "UI/Widgets/AccessibleWidgets.h"
#include "UI/Widgets/FocusRing.h"
#include "UI/Widgets/RVButton.h"

namespace {

constexpr double kTrackThickness = 3.0;
constexpr float kKeyStep = 0.05F;
constexpr float kPageStep = 0.2F;

}  // namespace

RVSlider::RVSlider(QWidget* parent) : QWidget(parent) {
    AccessibleWidgets::install();
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);  // the knob's hover picture
    setSliderRadius(m_radius);
}

QSize RVSlider::sizeHint() const {
    return m_rotate ? QSize(kKnobSide, 200) : QSize(200, kKnobSide);
}

void RVSlider::setSliderRadius(int radius) {
    m_radius = radius;
    // The cross size must hold both the knob and the rounded ends: the default radius 6 gives
    // max(20, 14) = 20.
    const int across = std::max(kKnobSide, 2 * m_radius + 2);
    if (m_rotate) {
        setMinimumSize(across, 0);
    } else {
        setMinimumSize(0, across);
    }
    update();
}

void RVSlider::setBtnImageName(const QString& name) {
    m_imageName = name;
    m_knob = Knob::Up;
    update();
}

void RVSlider::setAutoHidden(bool autoHidden) {
    m_autoHidden = autoHidden;
    update();
}

void RVSlider::setRotate(bool rotate) {
    m_rotate = rotate;
    setSliderRadius(m_radius);
    updateGeometry();
}

QString RVSlider::knobPicture() const {
    if (m_autoHidden && !m_mouseEnter && !m_mouseDown) return {};
    // Indexed by the Knob enum, so the order must stay Up, Hover, Down.
    static const char* const kSuffixes[] = {"_up", "_hover", "_down"};
    return m_imageName + QLatin1String(kSuffixes[int(m_knob)]);
}

void RVSlider::updatFloatValue(float value) {
    // Ignored while the user holds the knob, so playback updates do not pull the knob out from
    // under the pointer.
    if (!canUpdate()) return;
    m_value = std::clamp(value, 0.0F, 1.0F);
    update();
}

void RVSlider::updateProgressValue(float value) {
    m_progress = std::clamp(value, 0.0F, 1.0F);
    update();
}

void RVSlider::setValueByUser(float value) {
    // Checks both the slider's own flag and the widget's enabled state, then reports the value
    // through both signals, as a release does.
    if (!m_enable || !isEnabled()) return;
    m_value = std::clamp(value, 0.0F, 1.0F);
    update();
    emit sliderValueChange(m_value);
    emit valueChanged(m_value);
}

void RVSlider::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & ~Qt::KeypadModifier) {  // Ctrl+arrows belong to the window
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            // Steps are clamped in setValueByUser: 0.98 plus 0.05 ends at 1.
            setValueByUser(m_value - kKeyStep);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            setValueByUser(m_value + kKeyStep);
            break;
        case Qt::Key_PageDown:
            setValueByUser(m_value - kPageStep);
            break;
        case Qt::Key_PageUp:
            setValueByUser(m_value + kPageStep);
            break;
        case Qt::Key_Home:
            setValueByUser(0);
            break;
        case Qt::Key_End:
            setValueByUser(1);
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

float RVSlider::valueAt(double position) const {
    // Width 200 and radius 6 give a length of 188, so x 100 maps to (100 - 6) / 188 = 0.5. Points
    // in the margins clamp to 0 or 1, and a widget no longer than its two margins gives 0.
    return length() <= 0 ? 0.0F : float(std::clamp((position - m_radius) / length(), 0.0, 1.0));
}

QRectF RVSlider::knobRect() const {
    const double centre = m_radius + length() * m_value;
    const QPointF middle =
        m_rotate ? QPointF(width() / 2.0, centre) : QPointF(centre, height() / 2.0);
    return {middle.x() - kKnobSide / 2.0, middle.y() - kKnobSide / 2.0, double(kKnobSide),
            double(kKnobSide)};
}

void RVSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The offset that centres the 3-pixel track across the widget.
    const double across = ((m_rotate ? width() : height()) - kTrackThickness) / 2.0;
    auto bar = [&](double fraction, const QColor& color) {
        painter.setBrush(color);
        const double extent = length() * fraction;
        const QRectF fill = m_rotate ? QRectF(across, m_radius, kTrackThickness, extent)
                                     : QRectF(m_radius, across, extent, kTrackThickness);
        painter.drawRoundedRect(fill, kTrackThickness / 2, kTrackThickness / 2);
    };
    // Drawn in this order so the played fill lies over the progress fill, which lies over the
    // track.
    bar(1.0, m_background);
    if (m_showProgress) bar(m_progress, m_progressColor);
    bar(m_value, m_cover);
    FocusRing::paint(painter, *this, rect());
    const QString knob = knobPicture();
    // An empty picture means the knob is hidden by auto-hiding.
    if (knob.isEmpty()) return;
    QSvgRenderer picture(imagePath(knob));
    picture.render(&painter, knobRect());
}

void RVSlider::mousePressEvent(QMouseEvent* event) {
    if (!m_enable || event->button() != Qt::LeftButton) return;
    // A press anywhere on the track makes the value jump there, but only a press on the knob shows
    // it pressed.
    if (knobRect().contains(event->position())) m_knob = Knob::Down;
    m_mouseDown = true;
    m_value = valueAt(along(event->position()));
    update();
    emit sliderValueChange(m_value);
    if (m_continuous) emit valueChanged(m_value);
}

void RVSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_mouseDown) {
        const Knob look = knobRect().contains(event->position()) ? Knob::Hover : Knob::Up;
        // While auto-hiding, the knob's look is left unchanged.
        if (!m_autoHidden && look != m_knob) {
            m_knob = look;
            update();
        }
        return;
    }
    m_value = valueAt(along(event->position()));
    update();
    emit sliderValueChange(m_value);
    if (m_continuous) emit valueChanged(m_value);
}

void RVSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_mouseDown) return;
    m_mouseDown = false;
    m_knob = Knob::Up;
    m_value = valueAt(along(event->position()));
    update();
    // Emitted on every release, whether or not the slider is continuous.
    emit valueChanged(m_value);
}

void RVSlider::enterEvent(QEnterEvent* event) {
    m_mouseEnter = true;
    if (!m_autoHidden && knobRect().contains(event->position())) m_knob = Knob::Hover;
    update();
}

void RVSlider::leaveEvent(QEvent*) {
    m_mouseEnter = false;
    // A drag that leaves the widget keeps the pressed knob until it is released.
    if (!m_mouseDown) m_knob = Knob::Up;
    update();
}
