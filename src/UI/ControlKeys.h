#pragma once
// The keys of the window's commands, one table for the window's shortcuts
// and the menu items that show them. Space plays and pauses unless the focus
// is on a text field, a pressable control or a page; the arrows with Ctrl move
// in the queue and the volume, as in most players on Linux.

#include <QKeySequence>

namespace ControlKeys {

inline QKeySequence playOrPause() {
    return QKeySequence(Qt::Key_Space);
}
inline QKeySequence next() {
    return QKeySequence(Qt::CTRL | Qt::Key_Right);
}
inline QKeySequence previous() {
    return QKeySequence(Qt::CTRL | Qt::Key_Left);
}
inline QKeySequence volumeUp() {
    return QKeySequence(Qt::CTRL | Qt::Key_Up);
}
inline QKeySequence volumeDown() {
    return QKeySequence(Qt::CTRL | Qt::Key_Down);
}
inline QKeySequence mute() {
    return QKeySequence(Qt::CTRL | Qt::Key_M);
}
inline QKeySequence nextPlayMode() {
    return QKeySequence(Qt::CTRL | Qt::Key_L);
}
// The desktop's keys for a standard command, or the usual ones where it names none.
inline QKeySequence standard(QKeySequence::StandardKey command, const QKeySequence& usual) {
    const QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    return keys.isEmpty() ? usual : keys.first();
}
inline QKeySequence back() {
    return standard(QKeySequence::Back, Qt::ALT | Qt::Key_Left);
}
inline QKeySequence forward() {
    return standard(QKeySequence::Forward, Qt::ALT | Qt::Key_Right);
}
inline QKeySequence reload() {
    return standard(QKeySequence::Refresh, Qt::Key_F5);
}
inline QKeySequence quit() {
    return standard(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q);
}

}  // namespace ControlKeys
