/*
 * Drives one download-address request to its end. ask() sends a GET and sorts the answer or
 * failure into a kind of miss. missed() then chooses a quick retry, a backed-off retry or the end.
 * finish() stops both timers and hands the address or nothing to the continuation it takes out.
 * Under the patient rule the deadline timer calls giveUp() even while a try is in flight, and
 * m_tries counts every try, quick or backed-off.
 */
#include "AddressRequest.h"

#include <QPointer>

#include <algorithm>
#include <utility>

#include "Account/RVClient.h"

namespace {

constexpr int kQuickTries = 3;
constexpr int kQuickSpacingMs = 100;
constexpr int kLongestShift = 10;

}  // namespace

AddressRequest::AddressRequest(RVClient& client, QString host, QString query,
                               std::optional<Patience> patience, QObject* parent)
    : QObject(parent),
      m_client(client),
      m_host(std::move(host)),
      m_query(std::move(query)),
      m_patience(patience) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &AddressRequest::ask);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &AddressRequest::giveUp);
}

void AddressRequest::start(RealMusicPathContinuation continuation) {
    m_continuation = std::move(continuation);
    if (m_query.isEmpty()) return finish(std::nullopt);
    if (m_patience) m_deadline.start(m_patience->graceMs);
    ask();
}

void AddressRequest::ask() {
    ++m_tries;
    // The tries follow one another; one still on its way when the request ends is not heard.
    QPointer<AddressRequest> self(this);
    // heard() turns false once finish() has cleared the continuation or the request is deleted, so
    // a late answer does nothing.
    auto heard = [self] { return self && self->m_continuation; };
    m_client.GETHost(
        m_host, m_query,
        [self, heard](const QByteArray& body) {
            if (!heard()) return;
            if (const auto address = downloadAddressIn(body)) return self->finish(address);
            self->missed(Miss::NoAddress, QStringLiteral("the answer holds no download address"));
        },
        [self, heard](const RVClient::RequestFailure& failure) {
            if (!heard()) return;
            Miss miss = Miss::NoAddress;
            // A timeout (408) and "too many requests" (429) pass like a 5xx.
            const bool passing = failure.status == 0 || failure.status >= 500 ||
                                 failure.status == 408 || failure.status == 429;
            if (passing) miss = Miss::Passing;
            // A status that is neither passing nor 4xx, such as a 3xx or a 2xx with a refused
            // content type, stays NoAddress.
            if (!passing && failure.status >= 400 && failure.status < 500) miss = Miss::Refusal;
            self->missed(miss, failure.error);
        });
}

void AddressRequest::missed(Miss miss, const QString& why) {
    m_problem = why;
    const bool quickTryLeft = m_tries < kQuickTries;
    if (!m_patience) {  // every miss is tried again, three tries in all
        if (quickTryLeft) return m_retry.start(kQuickSpacingMs);
        return finish(std::nullopt);
    }
    if (miss == Miss::Refusal) return finish(std::nullopt);
    if (quickTryLeft) return m_retry.start(kQuickSpacingMs);
    if (miss == Miss::NoAddress) return finish(std::nullopt);
    // With the default Patience, after the third miss m_tries is 3, so the wait is 250 << 0 = 250
    // ms. The next misses wait 500 and 1000 ms, and from the sixth miss on 2000 is capped to 1000.
    // The shift stops at 10.
    const int backoff = m_patience->firstBackoffMs
                        << std::min(m_tries - kQuickTries, kLongestShift);
    m_retry.start(std::min(backoff, m_patience->longestBackoffMs));
}

void AddressRequest::giveUp() {
    // This is reached only under the patient rule, since the deadline starts only when m_patience
    // is set.
    m_problem = QStringLiteral("none came in %1 s (last: %2)")
                    .arg(m_patience->graceMs / 1000.0)
                    .arg(m_problem.isEmpty() ? QStringLiteral("no answer") : m_problem);
    finish(std::nullopt);
}

void AddressRequest::finish(const std::optional<DownloadAddress>& address) {
    m_retry.stop();
    m_deadline.stop();
    // Last: the continuation may let go of this request.
    const RealMusicPathContinuation continuation = std::exchange(m_continuation, {});
    continuation(address);
}
