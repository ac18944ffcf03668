#pragma once
// Generated album covers: an abstract picture drawn from the album's seed,
// saved in the two sizes the pages use ("_60" and "_204").

#include <QString>

#include <cstdint>

// Writes <directory>/<albumId>_60.jpg and <albumId>_204.jpg; returns false on a write error.
bool writeCoverArt(const QString& directory, qint64 albumId, std::uint64_t seed);
