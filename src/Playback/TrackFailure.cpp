#include "TrackFailure.h"

namespace TrackFailure {

QString words(Kind kind) {
    switch (kind) {
        case Kind::Address:
            return QStringLiteral("无法取得这首歌的下载地址");
        case Kind::Download:
            return QStringLiteral("这首歌下载失败");
        case Kind::Incomplete:
            return QStringLiteral("服务器一直没有发来这首歌的其余部分");
        case Kind::Network:
            return QStringLiteral("网络断开连接");
        case Kind::Write:
            return QStringLiteral("无法写入播放缓存");
        case Kind::CachedFile:
            return QStringLiteral("缓存的文件无法读取");
        case Kind::Damaged:
            return QStringLiteral("服务器发送的数据已损坏");
        case Kind::DamagedCopy:
            return QStringLiteral("缓存的文件已损坏");
        case Kind::Source:
            return QStringLiteral("无法读取这首歌的数据");
        case Kind::Decode:
            return QStringLiteral("这首歌的数据无法解码");
        case Kind::Output:
            return QStringLiteral("没有可用的音频输出");
        case Kind::OutputSilent:
            return QStringLiteral("音频输出没有在播放");
    }
    return {};
}

}  // namespace TrackFailure
