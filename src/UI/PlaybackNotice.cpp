/*
 * Shows a floating message near the bottom of an anchor widget inside the window, and never takes
 * focus. showMessage sets the text and the mark, places the frame, and starts a single-shot timer
 * that hides it after kShownMs. playbackResumed shortens that timer so that the notice stays for
 * at least kReadAtLeastMs after it was shown. An event filter on the anchor re-places the notice
 * whenever the anchor moves or resizes while the notice is visible.
 */
#include "PlaybackNotice.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// The minimum time, counted by m_shown from showMessage, before a resumed track may hide the
// notice.
constexpr int kReadAtLeastMs = 3000;
// The widest the notice gets; place narrows it on small anchors.
constexpr int kWidth = 520;
constexpr int kBottomGap = 18;

}  // namespace

PlaybackNotice::PlaybackNotice(QWidget* anchor, QWidget* window)
    : QFrame(window), m_anchor(anchor) {
    setObjectName(QStringLiteral("playbackNotice"));
    // Lets the application style sheet paint this frame's background.
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::NoFocus);
    // Its look is the application style's (#playbackNotice).
    m_mark = new QLabel(QStringLiteral("!"), this);
    m_mark->setObjectName(QStringLiteral("noticeMark"));
    m_mark->setFixedSize(22, 22);
    m_mark->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text can be selected with the mouse to copy it. No keyboard flag is set, so the label
    // still takes no focus.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_close = new QToolButton(this);
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(tr("关闭"));
    m_close->setAccessibleName(tr("关闭提示"));
    m_close->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    row->addWidget(m_close, 0, Qt::AlignTop);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 150));
    setGraphicsEffect(shadow);

    // Single-shot, so each showMessage or playbackResumed restarts one countdown instead of adding
    // another.
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    // Needed by eventFilter, which follows the anchor's moves and resizes.
    m_anchor->installEventFilter(this);
    // Starts hidden; as a child of the window it would otherwise appear when the window is shown.
    hide();
}

QString PlaybackNotice::text() const {
    return m_text->text();
}

// A new message replaces the old one and restarts both the hide countdown and the read-time clock.
// The frame is placed before it is shown so that its size fits the new text, then raised above its
// siblings.
void PlaybackNotice::showMessage(const QString& text, bool stopped) {
    m_text->setText(text);
    setAccessibleName(text);
    m_mark->setText(stopped ? QStringLiteral("■") : QStringLiteral("!"));
    m_shown.start();
    m_hideTimer.start(kShownMs);
    place();
    show();
    raise();
}

// Example: shown 1200 ms ago, it hides 1800 ms later; shown 5 s ago, the remainder clamps to 0 and
// it hides on the next timer pass. This also cuts short the full kShownMs countdown.
void PlaybackNotice::playbackResumed() {
    if (!isVisible()) return;
    m_hideTimer.start(std::max<qint64>(0, kReadAtLeastMs - m_shown.elapsed()));
}

// Does not consume the event: it always continues to the anchor.
bool PlaybackNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_anchor && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

// Example widths: a 1000 px anchor gives 520, a 400 px anchor gives 360, and a 200 px anchor would
// give 160, which is raised to the 240 minimum. The window must be an ancestor of the anchor for
// mapTo.
void PlaybackNotice::place() {
    const QWidget* window = parentWidget();
    const int width = std::min(kWidth, m_anchor->width() - 40);
    const int noticeWidth = std::max(240, width);
    // The layout gets the width inside the styled frame, where a long text can wrap once more.
    ensurePolished();
    // The height is what the layout needs at that width, so wrapped lines are never clipped.
    setFixedSize(noticeWidth, layout()->totalHeightForWidth(noticeWidth));
    const QPoint anchorTopLeft = m_anchor->mapTo(window, QPoint(0, 0));
    // Centred horizontally over the anchor, with the bottom edge kBottomGap above the anchor's
    // bottom.
    move(anchorTopLeft.x() + (m_anchor->width() - this->width()) / 2,
         anchorTopLeft.y() + m_anchor->height() - height() - kBottomGap);
}
