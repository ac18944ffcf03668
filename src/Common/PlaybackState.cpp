/*
 * Holds process-wide playback values as function-local statics created on first use. The temp path
 * is a QString guarded by one mutex; the byte count and the reachability flag are atomics used
 * without that lock.
 */
#include "PlaybackState.h"

namespace {

std::mutex& pathMutex() {
    static std::mutex mutex;
    return mutex;
}

QString& pathValue() {
    static QString path;
    return path;
}

}  // namespace

std::atomic<quint64>& downloadedPlayBytes() {
    static std::atomic<quint64> bytes{0};
    return bytes;
}

QString PlayTempFilePath::get() {
    std::lock_guard lock(pathMutex());
    return pathValue();
}

void PlayTempFilePath::set(const QString& path) {
    std::lock_guard lock(pathMutex());
    pathValue() = path;
}

std::atomic<bool>& networkUnreachable() {
    static std::atomic<bool> unreachable{false};
    return unreachable;
}
