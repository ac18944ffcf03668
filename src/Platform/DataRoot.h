#pragma once

#include <QString>

// The folder that holds the database and every user's files:
// $VESK_DATA_ROOT when set (tests use a temporary folder), otherwise
// $XDG_CACHE_HOME/vesk.
QString defaultDataRoot();
