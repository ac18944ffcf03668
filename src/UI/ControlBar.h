#pragma once
// The control bar under the main area: cover, scrolling title and artist,
// position and length, download speed, previous/play/next, play mode,
// volume and the play list button. Layout only: the main window controller
// fills it and listens to it. Main thread.

#include <QLabel>
#include <QWidget>

#include "UI/Widgets/ClickableLabel.h"
#include "UI/Widgets/RVButton.h"
#include "UI/Widgets/RVSlider.h"
#include "UI/Widgets/ScrollingLabel.h"

class ControlBar : public QWidget {
    Q_OBJECT

public:
    explicit ControlBar(QWidget* parent = nullptr);

    ClickableLabel* musicAlbum;  // leads to the playing track's album page
    ScrollingLabel* txtMusicInfo;
    ScrollingLabel* txtMusicArtist;
    QLabel* txtCurrentTime;
    QLabel* txtCurrentSpeed;
    QLabel* txtWaiting;  // what playback waits for, empty while it flows
    RVSlider* sldPlayTime;
    RVButton* btnPrevious;
    RVButton* btnPlay;
    RVButton* btnNext;
    RVButton* btnPlayMode;
    RVButton* btnVolume;
    RVSlider* sldVolumn;
    RVButton* btnPlaylist;

protected:
    void paintEvent(QPaintEvent* event) override;
};
