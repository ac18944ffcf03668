/*
 * Turns each track-failure kind into a short clause for the listener, translated at call time
 * under the "TrackFailure" context so that an installed translator can replace the Chinese source
 * text.
 */
#include "TrackFailure.h"

#include <QCoreApplication>

namespace TrackFailure {

// Each enumerator has its own case returning a fixed clause, so the result never depends on
// anything but the kind.
QString words(Kind kind) {
    switch (kind) {
        case Kind::Address:
            return QCoreApplication::translate("TrackFailure", "无法取得这首歌的下载地址");
        case Kind::Download:
            return QCoreApplication::translate("TrackFailure", "这首歌下载失败");
        case Kind::Incomplete:
            return QCoreApplication::translate("TrackFailure",
                                               "服务器一直没有发来这首歌的其余部分");
        case Kind::Network:
            return QCoreApplication::translate("TrackFailure", "网络断开连接");
        case Kind::Write:
            return QCoreApplication::translate("TrackFailure", "无法写入播放缓存");
        case Kind::CachedFile:
            return QCoreApplication::translate("TrackFailure", "缓存的文件无法读取");
        case Kind::Damaged:
            return QCoreApplication::translate("TrackFailure", "服务器发送的数据已损坏");
        case Kind::DamagedCopy:
            return QCoreApplication::translate("TrackFailure", "缓存的文件已损坏");
        case Kind::Source:
            return QCoreApplication::translate("TrackFailure", "无法读取这首歌的数据");
        case Kind::Decode:
            return QCoreApplication::translate("TrackFailure", "这首歌的数据无法解码");
        case Kind::Output:
            return QCoreApplication::translate("TrackFailure", "没有可用的音频输出");
        case Kind::OutputSilent:
            return QCoreApplication::translate("TrackFailure", "音频输出没有在播放");
    }
    // Reached only for a value outside the enumeration, such as one cast from an integer, which
    // gives an empty string instead of a clause.
    return {};
}

}  // namespace TrackFailure
