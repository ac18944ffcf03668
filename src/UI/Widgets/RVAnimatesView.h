#pragma once
// A small looping animation of ten frames ("N_0" … "N_9" SVGs, 0.1 s each),
// shown while it animates (the play list marks the playing row with it).
// Main thread; the timer stops when the view goes away.

#include <QTimer>
#include <QWidget>

class RVAnimatesView : public QWidget {
    Q_OBJECT

public:
    explicit RVAnimatesView(const QString& imageName, QWidget* parent = nullptr);

    void setIsAnimates(bool animates);
    bool isAnimates() const { return m_animates; }
    void setTimerWithFlag(bool on);
    void setImageViewNotHidden();
    // The frame on show, "N_i", or empty before the first.
    QString frame() const { return m_frame; }
    // One step of the timer: the next frame.
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QString m_frame;
    QTimer m_timer;
    int m_index = 0;
    bool m_animates = false;
};
