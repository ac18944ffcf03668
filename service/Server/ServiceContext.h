#pragma once
// What every endpoint of the stand-in service shares.

#include <httplib.h>

#include <QString>

#include <atomic>
#include <mutex>
#include <set>

#include "AccountStore.h"
#include "Answer.h"
#include "Catalogue/Catalogue.h"
#include "Core/Common/ProtocolKeys.h"
#include "Faults.h"
#include "LogCollector.h"
#include "ServiceOptions.h"

class ServiceContext {
public:
    ServiceContext(ServiceOptions options, vesk::ProtocolKeys keys, Catalogue catalogue);

    const ServiceOptions options;
    const vesk::ProtocolKeys keys;
    const Catalogue catalogue;
    const QString filesDirectory;
    AccountStore accounts;
    FaultRules faults;
    LogCollector logs;
    std::atomic<bool> stopping{false};
    std::atomic<bool> appStoreReview;
    std::atomic<bool> omitAppstore{false};  // answer the configuration without "appstore"
    AnswerWriter writer{stopping};

    // The fault for this request: a matching rule, then the query flag.
    // `malformedFlag` is false when the flag did not parse.
    Fault faultFor(const httplib::Request& request, bool* flagOk = nullptr);
    // "http://host:port/" as the client addressed us.
    static std::string baseUrl(const httplib::Request& request);
    // True the first time a file is transferred (for --drop-after).
    bool firstTransferOf(const QString& path);

private:
    std::mutex m_transfersMutex;
    std::set<QString> m_transferred;
};

// Every endpoint family adds its routes with one of these.
void addConfigEndpoint(httplib::Server& server, ServiceContext& context);
void addAccountEndpoints(httplib::Server& server, ServiceContext& context);
void addOutsideSignInEndpoints(httplib::Server& server, ServiceContext& context);
void addAttributionEndpoint(httplib::Server& server, ServiceContext& context);
void addDownloadEndpoints(httplib::Server& server, ServiceContext& context);
void addLogEndpoints(httplib::Server& server, ServiceContext& context);
void addPageEndpoints(httplib::Server& server, ServiceContext& context);
void addControlEndpoints(httplib::Server& server, ServiceContext& context);
