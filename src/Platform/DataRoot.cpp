/*
 * Picks the data folder: a non-empty $VESK_DATA_ROOT wins, and an empty one falls back to the
 * cache location.
 */
#include "DataRoot.h"

#include <QStandardPaths>

QString defaultDataRoot() {
    const QString overridden = qEnvironmentVariable("VESK_DATA_ROOT");
    if (!overridden.isEmpty()) return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/vesk");
}
