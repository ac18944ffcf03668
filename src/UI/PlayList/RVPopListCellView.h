#pragma once
// Draws one row of the play list popover: number, cover, title and album;
// the playing track in red with a red bar and the equaliser; a track that
// failed marked as such; the play/pause button on the row under the pointer. A click on that button runs
// `playRow`. Painting a row costs the same for 5 or 5,000 rows. Main thread.

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

class RVPopListCellView : public QStyledItemDelegate {
    Q_OBJECT

public:
    // What a row needs to know beyond its own track.
    struct RowState {
        std::function<qint64()> currentMusicId;  // 0: no current track
        std::function<bool()> isPlaying;
        std::function<int()> hoveredRow;  // -1: the pointer is over no row
        std::function<QString()> waveFrame;  // the equaliser's picture now
        std::function<QPixmap(const QString& address)> cover;  // null until it arrives
        std::function<void(int row)> playRow;
        std::function<bool(qint64 musicId)> failed;  // none: no row is marked
    };

    // How a row looks for its state.
    struct Look {
        bool buttonShown = false;
        QString buttonImage;  // "list_play" or "list_pause"
        bool equaliserShown = false;
        bool equaliserAnimates = false;
        bool stateBarShown = false;
        QColor number;
        QColor title;
        QColor album;
    };
    static Look lookFor(bool current, bool playing, bool hovered);

    static constexpr int kRowHeight = 52;
    static QRect playButtonRect(const QRect& row);
    static QRect equaliserRect(const QRect& row);

    explicit RVPopListCellView(RowState state, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QPixmap coverFor(const QString& address, qreal ratio) const;

    RowState m_state;
    int m_pressedRow = -1;
    mutable QHash<QString, QPixmap> m_scaledCovers;
};
