/*
 * Polls the view's page every 20 ms with a script that returns true only once the document is
 * complete, every image has loaded and two animation frames have run since. The first true answer
 * stops the timer, calls the callback once and deletes the watch. Only one script call is in
 * flight at a time, and bundled (qrc) or foreign pages are skipped without any script call.
 */
#include "Web/FirstPaintWatch.h"

#include <QTimer>
#include <QWebEnginePage>

#include "Web/RVWebView.h"

namespace {

constexpr int kPollMs = 20;
// 30000 / 20 gives 1500 polls; once they are used up the watch deletes itself without ever calling
// back.
constexpr int kGiveUpPolls = 30000 / kPollMs;

// True once the page and its images are in and two frames have passed since.
const QString kPaintedScript = QStringLiteral(R"((function () {
  if (window.__veskPainted) return true;
  var images = Array.prototype.slice.call(document.images);
  if (document.readyState !== 'complete' || images.length === 0 ||
      !images.every(function (i) { return i.complete; }) || window.__veskFraming) return false;
  window.__veskFraming = true;
  requestAnimationFrame(function () {
    requestAnimationFrame(function () { window.__veskPainted = true; });
  });
  return false;
})())");

}  // namespace

FirstPaintWatch::FirstPaintWatch(RVWebView& view, std::function<void()> painted)
    : QObject(&view), m_view(view), m_painted(std::move(painted)), m_timer(new QTimer(this)) {
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, &FirstPaintWatch::poll);
    m_timer->start();
}

void FirstPaintWatch::poll() {
    if (m_asking) return;  // its answer still refers to this watch
    // Reached only with no answer pending, so giving up never leaves a script callback pointing at
    // a deleted watch; ticks spent waiting for an answer are not counted.
    if (++m_polls > kGiveUpPolls) {
        m_timer->stop();
        deleteLater();
        return;
    }
    if (!m_view.isOwnOrigin(m_view.page()->url()) || m_view.page()->url().scheme() == u"qrc")
        return;
    m_asking = true;
    m_view.page()->runJavaScript(kPaintedScript, [this](const QVariant& painted) {
        m_asking = false;
        if (!painted.toBool()) return;
        m_timer->stop();
        m_painted();
        deleteLater();
    });
}
