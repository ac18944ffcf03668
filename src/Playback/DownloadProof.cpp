#include "DownloadProof.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

DownloadProof::DownloadProof(Answer answer, QObject* parent)
    : QObject(parent), m_answer(std::move(answer)) {}

void DownloadProof::prove(const QString& path) {
    const quint64 generation = ++m_generation;
    QPointer<DownloadProof> self(this);
    QThreadPool::globalInstance()->start([self, generation, path] {
        const FlacProof proof = verifyFlacFile(path);
        // Through the application, which outlives this object: whether the object is
        // still there is asked on the main thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, path, proof] {
                if (self && self->m_generation == generation) self->m_answer(path, proof);
            },
            Qt::QueuedConnection);
    });
}
