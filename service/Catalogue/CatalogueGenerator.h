#pragma once
// Builds the generated catalogue under <data>/files: synthesized albums in
// 16/44.1, 24/48, 24/96 and 24/192 with covers. Deterministic: the same plan
// gives the same files. An existing catalogue of the same plan is reused.

#include <QString>

#include <functional>
#include <optional>

#include "Catalogue.h"

enum class CataloguePlan { Small, Demo };

struct CatalogueGeneration {
    std::optional<Catalogue> catalogue;
    QString error;
};

QString planName(CataloguePlan plan);
std::optional<CataloguePlan> planFromName(const QString& name);

// `progress` hears one line per file written.
CatalogueGeneration ensureCatalogue(const QString& dataDirectory, CataloguePlan plan,
                                    const std::function<void(const QString&)>& progress);
