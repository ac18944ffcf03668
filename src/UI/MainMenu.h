#pragma once
// The main window's menu bar: play controls, play modes (checked as the
// player's mode; item data 1000 + mode), volume, page history and reload,
// the user agreement, quitting. Items show the keys of ControlKeys (the
// window's actions own them) and are enabled and titled as the window's
// state says each time a menu opens.
// Main thread.

#include <QMenuBar>

#include <functional>

class QAction;

class MainMenu : public QMenuBar {
    Q_OBJECT

public:
    struct Commands {
        std::function<void()> playOrPause, next, previous, volumeUp, volumeDown, mute;
        std::function<void()> nextPlayMode, quit;
        std::function<void()> back, forward, reload, agreement;
        std::function<void(int mode)> setPlayMode;
        // The state the items show.
        std::function<bool()> hasTrack, isPlaying, hasNext, hasPrevious, canGoBack, canGoForward;
        std::function<bool()> canChangeVolume;  // false while the volume is fixed
        std::function<int()> playMode;
    };

    explicit MainMenu(Commands commands, QWidget* parent = nullptr);
    // Re-reads the state: enabling, the play item's title, the mode's check mark.
    void validate();

private:
    Commands m_commands;
    QAction* m_play = nullptr;
    QAction* m_next = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QAction* m_volumeUp = nullptr;
    QAction* m_volumeDown = nullptr;
    QAction* m_mute = nullptr;
    QList<QAction*> m_modes;
};
