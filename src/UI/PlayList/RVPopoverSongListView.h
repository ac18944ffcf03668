#pragma once
// The play list popover over the control bar's play list button: the queue
// as it was when it opened (refreshed by `updatePlayListItem`), the playing
// row recoloured and its equaliser moving while it is open, play from a row
// (double click, Return or its button), cache or remove a row (context menu;
// Delete removes), clear the queue. A model/view list, so 5,000 tracks open as fast as 5. One
// instance, owned by the main window controller. Main thread.

#include <QFrame>
#include <QTimer>

#include <vector>

#include "Common/OnlineItemInfo.h"
#include "Platform/Observable.h"

class Alerts;
class ImageLoader;
class PopoverListModel;
class QLabel;
class QListView;
class QMenu;
class RVButton;
class RVDownloadManager;
class RVPlayList;
class RVPlayer;

class RVPopoverSongListView : public QFrame {
    Q_OBJECT

public:
    struct Environment {
        RVPlayList* queue = nullptr;
        RVPlayer* player = nullptr;
        RVDownloadManager* downloads = nullptr;
        ImageLoader* images = nullptr;
        Alerts* alerts = nullptr;  // asks before the whole queue is cleared; none: it is not asked
    };

    explicit RVPopoverSongListView(Environment environment, QWidget* parent = nullptr);
    ~RVPopoverSongListView() override;

    // Refreshes the snapshot and opens the popover above `anchor`, its right edges aligned.
    void showAbove(QWidget* anchor);
    void updatePlayListItem();
    const QList<OnlineItemPtr>& items() const;

    void playMusic();       // the selected row, forced
    void clearPlayList();  // after asking, when there is someone to ask
    void downloadMusic();   // the selected row into the track cache
    void deleteMusic();     // the selected row out of the queue
    // A row's play button: the current track plays or pauses, another one plays.
    void playOrPauseCurrentItem(int row);
    // The pointer is over `row` (-1: over none); the row shows its button.
    void setHoveredRow(int row);
    int hoveredRow() const { return m_hoveredRow; }
    // The equaliser's frame on show ("wave_N"), moved on by the animation.
    QString waveFrame() const;
    bool isAnimating() const { return m_animation.isActive(); }

    QLabel* txtTitle;
    QLabel* txtMessage;
    RVButton* btnClear;
    QListView* songListTableView;
    QMenu* menu;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int selectedRow() const;
    void showContextMenu(const QPoint& at);
    void currentRowChanged();
    void updateAnimation();
    void stepAnimation();

    Environment m_environment;
    PopoverListModel* m_model;
    int m_hoveredRow = -1;
    int m_frame = 0;
    QTimer m_animation;
    std::vector<Observable<qint64>::Subscription> m_indexWatch;
    Observable<bool>::Subscription m_playingWatch;
};
