/*
 * A hidden overlay, a child of the main window, that when shown dims the whole window and centres
 * a fixed 370×336 white panel with a title, text and a "got it" button. The button hides the
 * overlay and posts RVDownloadMessageNotification. While the overlay is visible, an event filter
 * on the window keeps it covering the window and keeps the panel centred.
 */
#include "FirstDownloadNotice.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/NotificationCenter.h"

FirstDownloadNotice::FirstDownloadNotice(QWidget* mainWindow) : QWidget(mainWindow) {
    // Stays hidden until setWindowShow(true).
    hide();
    mainWindow->installEventFilter(this);  // the cover follows the window's size
    m_panel = new QWidget(this);
    m_panel->setFixedSize(370, 336);
    m_panel->setObjectName(QStringLiteral("panel"));
    m_panel->setStyleSheet(QStringLiteral(
        "#panel { background: white; border-radius: 8px; }"
        "QLabel { color: rgb(40,40,44); }"
        "QPushButton { background: rgb(24,24,24); color: white; border: none; border-radius: 4px;"
        " padding: 9px 28px; }"
        "QPushButton:hover { background: rgb(50,50,54); }"));
    auto* title = new QLabel(tr("已加入缓存"), m_panel);
    QFont font = title->font();
    // The title is 1.35 times the inherited point size.
    font.setPointSizeF(font.pointSizeF() * 1.35);
    title->setFont(font);
    auto* text = new QLabel(
        tr("缓存好的歌曲不需要网络也能播放。\n在左侧的“缓存管理”里可以看到缓存的进度，"
                       "暂停、继续或删除任务。"),
        m_panel);
    text->setWordWrap(true);
    auto* know = new QPushButton(tr("我知道了"), m_panel);
    know->setCursor(Qt::PointingHandCursor);
    connect(know, &QPushButton::clicked, this, [this] {
        setWindowShow(false);
        NotificationCenter::defaultCenter().post(RVDownloadMessageNotification);
    });
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(32, 36, 32, 30);
    column->setSpacing(16);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch();
    column->addWidget(know, 0, Qt::AlignHCenter);
}

void FirstDownloadNotice::setWindowShow(bool show) {
    // Calling it again with the current state does nothing.
    if (show == isVisible()) return;
    if (show) {
        // The geometry is taken at show time, because resizes while hidden are ignored. For a
        // 1000×700 window the panel lands at (315, 182).
        setGeometry(parentWidget()->rect());
        m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
        // Raised above its siblings so it covers the window's content.
        raise();
    }
    setVisible(show);
}

bool FirstDownloadNotice::eventFilter(QObject* watched, QEvent* event) {
    // Reacts only to the parent's resizes, and only while the overlay is visible.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
    }
    // The event is not consumed, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void FirstDownloadNotice::paintEvent(QPaintEvent*) {
    // Alpha 128 of 255 dims the content underneath to about half.
    QPainter(this).fillRect(rect(),
                            QColor(0, 0, 0, 128));  // the window's content, dimmed and blocked
}
