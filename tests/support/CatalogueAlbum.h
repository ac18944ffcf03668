#pragma once
// An album's tracks as the service's album page hands them to the client.

#include <QList>
#include <QString>

#include "Common/OnlineItemInfo.h"

QList<OnlineItemPtr> albumTracks(const QString& serviceBase, int albumId,
                                 const QString& downloadMusicPath);
