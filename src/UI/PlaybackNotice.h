#pragma once
// A non-modal notice floating over the bottom of the main area: a track that
// could not be played ("《Salt》无法播放：…"), or playback that stopped by
// itself and why. It never takes focus or blocks the window; it goes away by
// itself after a few seconds, when a track is heard again (once it has been
// read for a moment), or with its close button. Main thread.

#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>

class QLabel;
class QToolButton;

class PlaybackNotice : public QFrame {
    Q_OBJECT

public:
    static constexpr int kShownMs = 8000;

    // `anchor`: the widget it floats over (kept centred near its bottom).
    PlaybackNotice(QWidget* anchor, QWidget* window);

    void showMessage(const QString& text, bool stopped);
    // Playback is heard again: the notice goes once it has been up a moment.
    void playbackResumed();
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* m_anchor;
    QLabel* m_mark;
    QLabel* m_text;
    QToolButton* m_close;
    QTimer m_hideTimer;
    QElapsedTimer m_shown;
};
