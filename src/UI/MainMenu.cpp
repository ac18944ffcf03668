/*
 * Builds the menu bar from a set of optional callbacks. Each item's action goes through a wrapper
 * that does nothing when its callback is unset. Every menu's aboutToShow re-runs validate, so
 * enabling, the play item's title and the mode check marks follow the state callbacks just before
 * the menu appears. Play-mode items carry 1000 plus their mode in their data, which both the
 * trigger handler and validate decode with % 1000. Only Quit holds a real shortcut; the other
 * items just show their keys.
 */
#include "MainMenu.h"

#include <QAction>
#include <QCoreApplication>

#include "UI/ControlKeys.h"

namespace {

// For example, mode 2 is stored as 1002 and read back as 1002 % 1000 = 2.
constexpr int kModeTag = 1000;

// Only the window's own actions own these keys (they work whatever the item last showed
// enabled): an item owning them too would make them ambiguous while the menu bar has the
// focus. The item shows them in its key column, the part of its text after the tab.
QString withKeys(const QString& title, const QKeySequence& keys) {
    return title + u'\t' + keys.toString(QKeySequence::NativeText);
}
QAction* showingKeys(QAction* item, const QKeySequence& keys) {
    item->setText(withKeys(item->text(), keys));
    return item;
}
const char* const kModeTitles[] = {QT_TRANSLATE_NOOP("PlayMode", "单曲循环"),
                                    QT_TRANSLATE_NOOP("PlayMode", "列表循环"),
                                    QT_TRANSLATE_NOOP("PlayMode", "随机播放"),
                                    QT_TRANSLATE_NOOP("PlayMode", "顺序播放")};

}  // namespace

MainMenu::MainMenu(Commands commands, QWidget* parent)
    : QMenuBar(parent), m_commands(std::move(commands)) {
    // Captures a copy of the callback, so each item keeps the callback it was built with; if that
    // callback is unset, the item does nothing.
    auto run = [](const std::function<void()>& command) {
        return [command] {
            if (command) command();
        };
    };
    QMenu* controls = addMenu(tr("控制"));
    m_play = showingKeys(controls->addAction(tr("播放"), run(m_commands.playOrPause)),
                         ControlKeys::playOrPause());
    m_next =
        showingKeys(controls->addAction(tr("下一首"), run(m_commands.next)), ControlKeys::next());
    m_previous = showingKeys(controls->addAction(tr("上一首"), run(m_commands.previous)),
                             ControlKeys::previous());
    controls->addSeparator();
    QMenu* modes = controls->addMenu(tr("播放模式"));
    // The four modes run from 0 to 3 in the order of kModeTitles. Their titles are translated here
    // under the PlayMode context that QT_TRANSLATE_NOOP marked them with.
    for (int mode = 0; mode < 4; ++mode) {
        QAction* item = modes->addAction(QCoreApplication::translate("PlayMode", kModeTitles[mode]));
        item->setData(kModeTag + mode);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] {
            if (m_commands.setPlayMode) m_commands.setPlayMode(item->data().toInt() % kModeTag);
        });
        m_modes << item;
    }
    controls->addSeparator();
    showingKeys(controls->addAction(tr("切换播放模式"), run(m_commands.nextPlayMode)),
                ControlKeys::nextPlayMode());
    controls->addSeparator();
    m_volumeUp = showingKeys(controls->addAction(tr("音量加"), run(m_commands.volumeUp)),
                             ControlKeys::volumeUp());
    m_volumeDown = showingKeys(controls->addAction(tr("音量减"), run(m_commands.volumeDown)),
                               ControlKeys::volumeDown());
    m_mute =
        showingKeys(controls->addAction(tr("静音"), run(m_commands.mute)), ControlKeys::mute());
    controls->addSeparator();
    QAction* quit = controls->addAction(tr("退出"), run(m_commands.quit));
    quit->setShortcut(ControlKeys::quit());  // the menu's own: no window action has it

    QMenu* view = addMenu(tr("查看"));
    m_back =
        showingKeys(view->addAction(tr("显示上一页"), run(m_commands.back)), ControlKeys::back());
    m_forward = showingKeys(view->addAction(tr("显示下一页"), run(m_commands.forward)),
                            ControlKeys::forward());
    showingKeys(view->addAction(tr("刷新页面"), run(m_commands.reload)), ControlKeys::reload());

    QMenu* help = addMenu(tr("帮助"));
    help->addAction(tr("用户协议"), run(m_commands.agreement));

    // Every menu, the modes submenu included, re-reads the state as it opens.
    for (QMenu* menu : {controls, modes, view, help})
        connect(menu, &QMenu::aboutToShow, this, &MainMenu::validate);
}

void MainMenu::validate() {
    // An unset state callback counts as false.
    auto ask = [](const std::function<bool()>& state) { return state && state(); };
    const bool hasTrack = ask(m_commands.hasTrack);
    m_play->setEnabled(hasTrack);
    // The whole text is set again with its key column, because setText replaces all of it. The
    // title reads pause only while there is a track and it is playing.
    m_play->setText(withKeys(hasTrack && ask(m_commands.isPlaying) ? tr("暂停") : tr("播放"),
                             ControlKeys::playOrPause()));
    m_next->setEnabled(ask(m_commands.hasNext));
    m_previous->setEnabled(ask(m_commands.hasPrevious));
    m_back->setEnabled(ask(m_commands.canGoBack));
    m_forward->setEnabled(ask(m_commands.canGoForward));
    const bool volumeFree = ask(m_commands.canChangeVolume);
    for (QAction* item : {m_volumeUp, m_volumeDown, m_mute}) item->setEnabled(volumeFree);
    // With no playMode callback the mode is -1, which matches no item, so no item is checked.
    const int mode = m_commands.playMode ? m_commands.playMode() : -1;
    for (QAction* item : m_modes) item->setChecked(item->data().toInt() % kModeTag == mode);
}
