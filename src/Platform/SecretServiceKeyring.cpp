/*
 * Maps the Keyring calls onto QtKeychain jobs under one service name. Each call creates a job, and
 * run() sets its key, turns off the insecure fallback, makes the job delete itself and starts it.
 * When the job emits finished, statusOf() turns its error code into a Keyring status, and that
 * status goes to the caller's callback. Results arrive only through these callbacks, never as
 * return values.
 */
#include "SecretServiceKeyring.h"

#include <qt6keychain/keychain.h>

namespace {

// Access refusals and a failed deletion count as Failed. Every other error code, such as a missing
// backend, falls to Unavailable.
Keyring::Status statusOf(const QKeychain::Job& job) {
    switch (job.error()) {
        case QKeychain::NoError:
            return Keyring::Status::Ok;
        case QKeychain::EntryNotFound:
            return Keyring::Status::NotFound;
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
        case QKeychain::CouldNotDeleteEntry:
            return Keyring::Status::Failed;
        default:
            return Keyring::Status::Unavailable;
    }
}

template <typename JobType, typename Answer>
void run(JobType* job, const QString& key, Answer answer) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    // The job itself is the connection's context, so the connection ends with the job. The
    // caller's answer is moved into the lambda, not copied per call.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [answer = std::move(answer)](QKeychain::Job* finished) { answer(*finished); });
    job->start();
}

}  // namespace

void SecretServiceKeyring::read(const QString& key, ReadDone done) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    // The raw job pointer is read inside the job's own finished signal, while the job still
    // exists.
    run(job, key, [job, done = std::move(done)](const QKeychain::Job& finished) {
        // The text is passed whatever the status, so the status decides whether it means anything.
        done(statusOf(finished), job->textData());
    });
}

void SecretServiceKeyring::write(const QString& key, const QString& secret, Done done) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setTextData(secret);
    run(job, key,
        [done = std::move(done)](const QKeychain::Job& finished) { done(statusOf(finished)); });
}

void SecretServiceKeyring::remove(const QString& key, Done done) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    run(job, key,
        [done = std::move(done)](const QKeychain::Job& finished) { done(statusOf(finished)); });
}
