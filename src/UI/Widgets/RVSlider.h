#pragma once
// A slider in the window's colours: the track, an optional second
// ("downloaded") fill, the played fill up to the knob, and the knob, a
// picture from a named image set (N_up, N_hover while the pointer is on it,
// N_down while it is held). Values are 0 to 1, along x, or along y when
// rotated. Not continuous: the value is reported when the knob is released
// (click or drag); continuous: also while dragging. An auto-hiding slider
// shows its knob only while the pointer is over it. Tab reaches it; the
// arrow keys, Page Up/Down, Home and End then move it as a release would,
// with the focus mark drawn around it. Main thread (a widget).

#include <QColor>
#include <QWidget>

class RVSlider : public QWidget {
    Q_OBJECT

public:
    explicit RVSlider(QWidget* parent = nullptr);

    static constexpr int kKnobSide = 20;

    float currentValue() const { return m_value; }
    float progressValue() const { return m_progress; }
    // From the program: never while the user holds the knob.
    void updatFloatValue(float value);
    void updateProgressValue(float value);
    // As if the user had dragged the knob there and let go (keys, screen readers).
    void setValueByUser(float value);
    bool canUpdate() const { return m_enable && !m_mouseDown; }

    void setContinus(bool continuous) { m_continuous = continuous; }
    void setShowProgress(bool show) {
        m_showProgress = show;
        update();
    }
    void setSliderRadius(int radius);
    void setBackgroundColor(const QColor& color) {
        m_background = color;
        update();
    }
    void setProgressColor(const QColor& color) {
        m_progressColor = color;
        update();
    }
    void setCoverColor(const QColor& color) {
        m_cover = color;
        update();
    }
    void setEnable(bool enable) {
        m_enable = enable;
        update();
    }
    // The knob's image set; it shows N_up until the pointer says otherwise.
    void setBtnImageName(const QString& name);
    QString btnImageName() const { return m_imageName; }
    void setAutoHidden(bool autoHidden);
    void setRotate(bool rotate);
    bool rotate() const { return m_rotate; }
    // The knob's picture on show ("phs_hover"), empty while it is hidden.
    QString knobPicture() const;

    QSize sizeHint() const override;

signals:
    void valueChanged(float value);       // released, or dragging when continuous
    void sliderValueChange(float value);  // while dragging

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Knob { Up, Hover, Down };

    double along(const QPointF& point) const { return m_rotate ? point.y() : point.x(); }
    double length() const { return (m_rotate ? height() : width()) - 2.0 * m_radius; }
    float valueAt(double position) const;
    QRectF knobRect() const;

    float m_value = 0;
    float m_progress = 0;
    bool m_continuous = false;
    bool m_showProgress = false;
    bool m_enable = true;
    bool m_mouseDown = false;
    bool m_mouseEnter = false;
    bool m_autoHidden = false;
    bool m_rotate = false;
    int m_radius = 6;
    QString m_imageName = QStringLiteral("hs");
    Knob m_knob = Knob::Up;
    QColor m_background{44, 44, 44};
    QColor m_progressColor{55, 55, 55};
    QColor m_cover{217, 47, 59};
};
