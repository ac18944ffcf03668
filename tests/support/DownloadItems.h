#pragma once
// A track cache item for each track, as the pages and the queue hand them over.

#include <QList>

#include "Common/DownloadItemInfo.h"

inline QList<DownloadItemPtr> itemsFor(const QList<OnlineItemPtr>& tracks) {
    QList<DownloadItemPtr> items;
    for (const OnlineItemPtr& track : tracks) {
        auto item = std::make_shared<DownloadItemInfo>();
        item->itemInfo = track;
        items << item;
    }
    return items;
}
