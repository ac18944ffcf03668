#pragma once
// A dimmed cover laid over a control (its parent) that makes the control
// unreachable while shown: it takes every mouse, wheel and context-menu event
// on the control's area, and the control gives up keyboard focus and leaves
// the Tab chain until the cover is hidden again. It follows the control's
// size. Main thread (a widget, owned by the control it covers).

#include <QWidget>

class RVCoverView : public QWidget {
    Q_OBJECT

public:
    explicit RVCoverView(QWidget* covered);

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::FocusPolicy m_coveredFocus;
};
