/*
 * Each prove() takes a fresh number from m_asked and stores it under the path. The delay timer and
 * the queued reply each compare their number with the current entry, so a newer prove() or a
 * forget() makes older steps stop. The decode runs on the global thread pool, and its result comes
 * back on the main thread.
 */
#include "DownloadProof.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

DownloadProof::DownloadProof(Answer answer, QObject* parent)
    : QObject(parent), m_answer(std::move(answer)) {}

void DownloadProof::prove(const QString& path, int delayMs) {
    const quint64 question = ++m_asked;
    m_pending.insert(path, question);
    QTimer::singleShot(delayMs, this, [this, question, path] {
        // Example: prove(p) stores 1, then prove(p) stores 2 before the first delay ends. The
        // first timer sees 2, not 1, and starts nothing.
        if (m_pending.value(path) == question) startCheck(path, question);
    });
}

void DownloadProof::startCheck(const QString& path, quint64 question) {
    // The QPointer lets the reply tell whether this object has been deleted meanwhile.
    QPointer<DownloadProof> self(this);
    QThreadPool::globalInstance()->start([self, question, path] {
        const FlacProof proof = verifyFlacFile(path);
        // Through the application, which outlives this object: whether the object is
        // still there is asked on the main thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, question, path, proof] {
                if (!self || self->m_pending.value(path) != question) return;
                // Removed before the answer, so isPending() is already false inside m_answer, and
                // m_answer may call prove() again.
                self->m_pending.remove(path);
                self->m_answer(path, proof);
            },
            Qt::QueuedConnection);
    });
}

void DownloadProof::forget(const QString& path) {
    m_pending.remove(path);
}
