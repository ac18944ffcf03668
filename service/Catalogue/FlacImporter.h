#pragma once
// Adds a folder of the user's own FLAC files to the catalogue as extra
// albums, grouped by their album and artist tags (read with libavformat).

#include <QString>
#include <QStringList>

#include "Catalogue.h"

// Albums get ids from 9001 on, in the order of their sorted names. Returns the
// files that could not be read.
QStringList importFlacFolder(const QString& folder, Catalogue& catalogue);
