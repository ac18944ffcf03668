#include "ServiceConfig.h"

#include "Platform/PropertyList.h"

std::unique_ptr<RVConfig> configForService(const QString& folder, const QString& serviceUrl,
                                           std::shared_ptr<Preferences> preferences) {
    const QString plist = folder + QStringLiteral("/Install.plist");
    PropertyList::writeFile(plist, QVariantMap{{QStringLiteral("veskhost"), serviceUrl},
                                               {QStringLiteral("loginhost"), serviceUrl}});
    RVConfig::Setup setup;
    setup.dataRoot = folder + QStringLiteral("/data");
    setup.preferences = preferences
                            ? preferences
                            : std::make_shared<Preferences>(folder + QStringLiteral("/prefs.conf"));
    setup.installPlistPath = plist;
    setup.shortVersion = QStringLiteral("0.1.0");
    return std::make_unique<RVConfig>(std::move(setup));
}
