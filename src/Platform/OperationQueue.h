#pragma once
// A queue of long-running operations with a limit on how many run at once,
// as the track cache needs: operations start in the order they were added
// while fewer than the limit are executing and the queue is not suspended.
// An operation announces executing and finished through its state; it may
// finish at once or much later (a transfer driven by the event loop).
// Everything runs on the main thread; starting is queued through the event
// loop, so an operation never starts inside the call that added it, resumed
// the queue or raised the limit. The queue owns the operations it is given
// and deletes each once it has finished.

#include <QList>
#include <QObject>

#include <memory>

class Operation : public QObject {
    Q_OBJECT

public:
    enum class State { Ready, Executing, Finished };

    State state() const { return m_state; }
    bool isExecuting() const { return m_state == State::Executing; }
    bool isFinished() const { return m_state == State::Finished; }
    bool isCancelled() const { return m_cancelled; }

    // A ready operation finishes without starting; an executing one is asked
    // to stop (stopRequested) and finishes when it has.
    void cancel();

signals:
    void stateChanged(Operation::State state);
    void cancelled();

protected:
    // Begins the work; call finish() when it is done, now or later.
    virtual void run() = 0;
    virtual void stopRequested() {}
    void finish();

private:
    friend class OperationQueue;
    void begin();
    void setState(State state);

    State m_state = State::Ready;
    bool m_cancelled = false;
};

class OperationQueue : public QObject {
    Q_OBJECT

public:
    explicit OperationQueue(int maxConcurrent = 1, QObject* parent = nullptr);
    ~OperationQueue() override;

    void addOperation(std::unique_ptr<Operation> operation);
    // Takes effect at once: a higher limit starts waiting operations; a lower
    // one lets the running ones finish.
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const { return m_maxConcurrent; }
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }
    void cancelAllOperations();

    // Operations not yet finished, in the order they were added.
    QList<Operation*> operations() const { return m_operations; }
    int executingCount() const;

private:
    void scheduleStarts();
    void startWhatFits();
    void onStateChanged(Operation* operation, Operation::State state);

    QList<Operation*> m_operations;
    int m_maxConcurrent;
    bool m_suspended = false;
    bool m_startsScheduled = false;
};
