#pragma once
// Builds the generated catalogue under <data>/files: synthesized albums in
// 16/44.1, 24/48, 24/96 and 24/192 with covers, and a gapless album.
// Deterministic: the same plan gives the same files. The albums of an existing
// catalogue of the same plan are reused when their files are all there; the
// ones it lacks are made. Blocks while it writes; any one thread.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Catalogue.h"

enum class CataloguePlan { Small, Demo };

// The gapless album: one continuous ChordDrone piece in 24/48 cut into three
// tracks of these frame counts, none a whole number of FLAC blocks.
constexpr qint64 kGaplessAlbumId = 1005;
std::vector<std::int64_t> gaplessTrackFrames(CataloguePlan plan);

struct CatalogueGeneration {
    std::optional<Catalogue> catalogue;
    QString error;
};

QString planName(CataloguePlan plan);
std::optional<CataloguePlan> planFromName(const QString& name);

// `progress` hears one line per file written.
CatalogueGeneration ensureCatalogue(const QString& dataDirectory, CataloguePlan plan,
                                    const std::function<void(const QString&)>& progress);
