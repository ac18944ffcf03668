#pragma once
// Command-line options of vesk-service.

#include <QString>

#include <optional>

#include "Catalogue/CatalogueGenerator.h"

struct ServiceOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8470;  // 0: any free port
    QString dataDirectory = QStringLiteral("vesk-service-data");
    QString settingsFile;  // the protocol keys; empty: the default lookup
    QString readyFile;
    QString importFolder;
    CataloguePlan plan = CataloguePlan::Demo;
    bool appStoreReview = false;
    qint64 throttleBytesPerSecond = 0;
    int latencyMs = 0;
    qint64 dropAfterBytes = 0;

    static QString helpText();
    // nullopt with *error set for bad arguments; *wantsHelp for --help.
    static std::optional<ServiceOptions> parse(int argc, char** argv, QString* error,
                                               bool* wantsHelp);
};
