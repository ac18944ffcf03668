#pragma once
// Tells once when a view's first own page has painted with its images: the
// document and every image in it loaded, and two animation frames after
// that. For the start-up trace; it polls the page every 20 ms and gives up
// after 30 s. Main thread only; a child of the view it watches.

#include <QObject>

#include <functional>

class QTimer;
class RVWebView;

class FirstPaintWatch : public QObject {
    Q_OBJECT

public:
    FirstPaintWatch(RVWebView& view, std::function<void()> painted);

private:
    void poll();

    RVWebView& m_view;
    std::function<void()> m_painted;
    QTimer* m_timer;
    int m_polls = 0;
    bool m_asking = false;
};
