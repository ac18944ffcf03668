#pragma once
// A one-line label that scrolls a text too long for it, back and forth,
// and sits still when the text fits. Main thread.

#include <QTimer>
#include <QWidget>

class ScrollingLabel : public QWidget {
    Q_OBJECT

public:
    explicit ScrollingLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restart();
    void step();

    QString m_text;
    QTimer m_timer;
    int m_offset = 0;
    int m_direction = 1;
    int m_pause = 0;
};
