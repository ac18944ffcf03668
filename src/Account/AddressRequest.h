#pragma once
// One download-address request, asked again after a miss (the answer's rules
// are downloadAddressIn's). The quick rule: up to three tries 100 ms apart,
// whatever the miss. The patient rule rides out an outage: after the three
// quick tries, a miss that may pass (no connection, refused, timed out, a
// 5xx) is asked again with back-off, from firstBackoffMs doubling up to
// longestBackoffMs, until graceMs have gone by since the first try without
// an address; it then gives up, also in the middle of a try. An answer that
// refuses (a 4xx) ends it at once, and an answer without a "URL" is not asked
// more than three times.
// The continuation runs once, with the address or nothing (problem() says
// why); deleting the request before that cancels it: no continuation, no
// more tries. Main thread only; the waits are timers, nothing blocks.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

#include "Account/RealMusicPath.h"

class RVClient;

class AddressRequest : public QObject {
public:
    struct Patience {
        int graceMs = 60'000;
        int firstBackoffMs = 250;
        int longestBackoffMs = 1'000;
    };

    // Without `patience`, the quick rule.
    AddressRequest(RVClient& client, QString host, QString query, std::optional<Patience> patience,
                   QObject* parent = nullptr);

    // Asks now; an empty query gets nothing at once.
    void start(RealMusicPathContinuation continuation);
    // A try has missed and the request goes on: an outage is being ridden out.
    bool isRetrying() const { return m_continuation && !m_problem.isEmpty(); }
    // Why the last try missed.
    QString problem() const { return m_problem; }

private:
    enum class Miss { Passing, Refusal, NoAddress };

    void ask();
    void missed(Miss miss, const QString& why);
    void giveUp();
    void finish(const std::optional<DownloadAddress>& address);

    RVClient& m_client;
    const QString m_host;
    const QString m_query;
    const std::optional<Patience> m_patience;
    RealMusicPathContinuation m_continuation;
    QTimer m_retry;
    QTimer m_deadline;  // the patient rule's end
    int m_tries = 0;
    QString m_problem;
};
