#pragma once
// A slider drawn in the window's colours: the track, an optional second
// ("downloaded") fill, the played fill up to the knob, and a round knob.
// Values are 0 to 1. Not continuous: the value is reported when the knob is
// released (click or drag); continuous: also while dragging. Main thread.

#include <QColor>
#include <QWidget>

class RVSlider : public QWidget {
    Q_OBJECT

public:
    explicit RVSlider(QWidget* parent = nullptr);

    float currentValue() const { return m_value; }
    float progressValue() const { return m_progress; }
    // From the program: never while the user holds the knob.
    void updatFloatValue(float value);
    void updateProgressValue(float value);
    bool canUpdate() const { return !m_mouseDown; }

    void setContinus(bool continuous) { m_continuous = continuous; }
    void setShowProgress(bool show) {
        m_showProgress = show;
        update();
    }
    void setSliderRadius(int radius) {
        m_radius = radius;
        update();
    }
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

    QSize sizeHint() const override { return {200, 20}; }

signals:
    void valueChanged(float value);       // released, or dragging when continuous
    void sliderValueChange(float value);  // while dragging

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    float valueAt(double x) const;

    float m_value = 0;
    float m_progress = 0;
    bool m_continuous = false;
    bool m_showProgress = false;
    bool m_enable = true;
    bool m_mouseDown = false;
    bool m_mouseEnter = false;
    int m_radius = 6;
    QColor m_background{44, 44, 44};
    QColor m_progressColor{55, 55, 55};
    QColor m_cover{217, 47, 59};
};
