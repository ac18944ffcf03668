#pragma once
// A client configuration in `folder` whose install description points every
// host at the service at `serviceUrl`.

#include <QString>

#include <memory>

#include "Common/RVConfig.h"

std::unique_ptr<RVConfig> configForService(const QString& folder, const QString& serviceUrl,
                                           std::shared_ptr<Preferences> preferences = nullptr);
