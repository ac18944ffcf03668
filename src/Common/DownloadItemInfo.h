#pragma once
// A track being cached and its progress, shared by the download manager, the
// download operation and the downloads views. The views observe
// downloadType and downloadProgress; both are set on the main thread.

#include <QDateTime>
#include <QString>

#include <memory>

#include "Common/OnlineItemInfo.h"
#include "Platform/Observable.h"

class RVDownloadProgressModel {
public:
    qint64 totalBytesWritten = 0;           // including bytes from earlier transfers
    qint64 totalBytesExpectedToWrite = 0;   // full size of the file
    qint64 downloadSpeed = 0;               // bytes per second since the transfer started
    Observable<float> downloadProgress{0};  // 0 to 1
    qint64 downloadLeft = 0;                // bytes still missing
};

class DownloadItemInfo {
public:
    enum Type : quint64 { Waiting = 0, Downloading = 1, Paused = 2, Failed = 4 };

    OnlineItemPtr itemInfo;
    Observable<quint64> downloadType{Waiting};
    QString resourceURLString;
    QString fileDirectory;  // the album's temporary folder, shared by its tracks
    QString plistFilePath;  // the partial file receiving the transfer
    QDateTime downloadDate;
    std::shared_ptr<RVDownloadProgressModel> progressModel =
        std::make_shared<RVDownloadProgressModel>();
};

using DownloadItemPtr = std::shared_ptr<DownloadItemInfo>;
