#pragma once
// Start-up options for a client in `folder` whose install description points
// every host at the service at `serviceUrl`: its data root, preferences and
// description all live in the folder, and it plays into an unpaced capture
// sink unless the test chooses another.

#include <QString>

#include <memory>

#include "App/Wiring/Wiring.h"

Wiring::Options optionsForService(const QString& folder, const QString& serviceUrl,
                                  std::shared_ptr<Preferences> preferences = nullptr);
