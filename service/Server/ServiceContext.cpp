/*
 * Builds the state that the endpoints share and derives the files folder, account store and log
 * file from the data directory. faultFor layers a rule's fault, then the request's __fault flag,
 * then the global latency. baseUrl and firstTransferOf support URL building and once-per-file
 * bookkeeping.
 */
#include "ServiceContext.h"

#include "QueryText.h"

// filesDirectory, accounts and logs read the member options. This works only because options is
// declared before them and so is initialised first.
ServiceContext::ServiceContext(ServiceOptions serviceOptions, vesk::ProtocolKeys protocolKeys,
                               Catalogue built)
    : options(std::move(serviceOptions)),
      keys(std::move(protocolKeys)),
      catalogue(std::move(built)),
      filesDirectory(options.dataDirectory + QStringLiteral("/files")),
      accounts(options.dataDirectory + QStringLiteral("/accounts.json")),
      logs(options.dataDirectory + QStringLiteral("/collected-logs.jsonl")),
      appStoreReview(options.appStoreReview) {}

Fault ServiceContext::faultFor(const httplib::Request& request, bool* flagOk) {
    // Drops the leading "/" to match how rule prefixes are written.
    const QString path = QString::fromStdString(request.path).mid(1);
    // The rule is consulted before the flag, so a matching rule uses up one of its requests even
    // when the flag overrides it.
    Fault fault = faults.take(path);
    if (flagOk != nullptr) *flagOk = true;
    if (const auto flag = QueryText::rawValue(QueryText::raw(request), "__fault")) {
        const auto parsed =
            Fault::fromFlag(QueryText::percentDecoded(QString::fromStdString(*flag)));
        if (parsed) {
            // The flag's settings are merged on top of the rule's fault.
            fault.mergeFrom(*parsed);
        } else if (flagOk != nullptr) {
            *flagOk = false;
        }
    }
    // The --latency-ms value applies only when neither the rule nor the flag set a latency.
    if (options.latencyMs > 0 && fault.latencyMs == 0) fault.latencyMs = options.latencyMs;
    return fault;
}

std::string ServiceContext::baseUrl(const httplib::Request& request) {
    std::string host = request.get_header_value("Host");
    // Without a Host header, the local address and port the request arrived on are used.
    if (host.empty()) host = request.local_addr + ":" + std::to_string(request.local_port);
    return "http://" + host + "/";
}

bool ServiceContext::firstTransferOf(const QString& path) {
    std::lock_guard lock(m_transfersMutex);
    // insert reports true only when the path is new, so every later call for the same path returns
    // false.
    return m_transferred.insert(path).second;
}
