/*
 * Builds client start-up options for a test. It writes an install property list in the folder that
 * names the service URL as both the vesk and the login host, then points the data root, the
 * preferences and that list at the folder and selects the unpaced capture sink.
 */
#include "ServiceConfig.h"

#include "Engine/Output/SinkChoice.h"
#include "Platform/PropertyList.h"

Wiring::Options optionsForService(const QString& folder, const QString& serviceUrl,
                                  std::shared_ptr<Preferences> preferences) {
    const QString plist = folder + QStringLiteral("/Install.plist");
    PropertyList::writeFile(plist, QVariantMap{{QStringLiteral("veskhost"), serviceUrl},
                                               {QStringLiteral("loginhost"), serviceUrl}});
    Wiring::Options options;
    RVConfig::Setup& setup = options.config;
    setup.dataRoot = folder + QStringLiteral("/data");
    // Preferences passed in by the caller are used as they are, so a test can preset or share
    // them; otherwise a fresh set is made on prefs.conf in the folder.
    setup.preferences = preferences
                            ? preferences
                            : std::make_shared<Preferences>(folder + QStringLiteral("/prefs.conf"));
    setup.installPlistPath = plist;
    setup.shortVersion = QStringLiteral("0.1.0");
    options.makeSink = sinkMakerFor(QStringLiteral("capture-unpaced"));
    return options;
}
