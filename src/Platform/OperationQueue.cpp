/*
 * Operations move from Ready to Executing to Finished, and each state change reaches the queue by
 * signal; a finished operation is unlisted and deleted later. Adding, finishing, cancelling,
 * resuming or changing the limit each ask for one queued pass of startWhatFits, which begins ready
 * operations in list order while the limit allows.
 */
#include "OperationQueue.h"

#include <algorithm>

void Operation::setState(State state) {
    // A repeated state is swallowed, so a second finish() emits nothing.
    if (m_state == state) return;
    m_state = state;
    emit stateChanged(state);
}

void Operation::begin() {
    if (m_cancelled) {
        setState(State::Finished);
        return;
    }
    setState(State::Executing);
    run();
}

void Operation::finish() {
    setState(State::Finished);
}

void Operation::cancel() {
    if (m_state == State::Finished || m_cancelled) return;
    m_cancelled = true;
    emit cancelled();
    // An executing operation must still call finish() itself once it has stopped.
    if (m_state == State::Executing) stopRequested();
}

// A limit below 1 is raised to 1.
OperationQueue::OperationQueue(int maxConcurrent, QObject* parent)
    : QObject(parent), m_maxConcurrent(std::max(1, maxConcurrent)) {}

OperationQueue::~OperationQueue() {
    for (Operation* operation : m_operations) {
        operation->disconnect(this);
        delete operation;
    }
}

void OperationQueue::addOperation(std::unique_ptr<Operation> operation) {
    Operation* added = operation.release();
    added->setParent(this);
    connect(added, &Operation::stateChanged, this,
            [this, added](Operation::State state) { onStateChanged(added, state); });
    connect(added, &Operation::cancelled, this, &OperationQueue::scheduleStarts);
    m_operations.append(added);
    scheduleStarts();
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    m_maxConcurrent = std::max(1, count);
    scheduleStarts();
}

void OperationQueue::setSuspended(bool suspended) {
    m_suspended = suspended;
    if (!suspended) scheduleStarts();
}

void OperationQueue::cancelAllOperations() {
    const QList<Operation*> pending = m_operations;
    for (Operation* operation : pending) operation->cancel();
    scheduleStarts();  // cancelled ready operations finish when their turn is taken
}

int OperationQueue::executingCount() const {
    return int(std::count_if(m_operations.begin(), m_operations.end(),
                             [](const Operation* operation) { return operation->isExecuting(); }));
}

void OperationQueue::scheduleStarts() {
    // Many requests made before the event loop runs collapse into a single pass.
    if (m_startsScheduled) return;
    m_startsScheduled = true;
    QMetaObject::invokeMethod(this, &OperationQueue::startWhatFits, Qt::QueuedConnection);
}

void OperationQueue::startWhatFits() {
    m_startsScheduled = false;
    // Iterates over a copy because begin() may finish at once and unlist the operation; the
    // pointer stays valid until deleteLater runs.
    const QList<Operation*> pending = m_operations;
    for (Operation* operation : pending) {
        if (!m_operations.contains(operation) || operation->state() != Operation::State::Ready)
            continue;
        // A cancelled operation only finishes: it needs no room and waits for no resume.
        if (!operation->isCancelled() && (m_suspended || executingCount() >= m_maxConcurrent))
            continue;
        operation->begin();
    }
}

void OperationQueue::onStateChanged(Operation* operation, Operation::State state) {
    if (state != Operation::State::Finished) return;
    m_operations.removeOne(operation);
    operation->disconnect(this);
    operation->deleteLater();
    scheduleStarts();
}
