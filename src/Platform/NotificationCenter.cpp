/*
 * Keeps observers in an id-ordered map, so delivery follows subscription order; each token owns a
 * State whose destruction erases its id. Tokens and queued posts hold only a weak pointer to the
 * center's self-pointer, so they do nothing once the center is gone.
 */
#include "NotificationCenter.h"

#include <vector>

#include "Platform/MainThread.h"

// The observation ends with its state: when the token is destroyed or assigned over.
struct NotificationCenter::Token::State {
    State(std::weak_ptr<NotificationCenter*> center, unsigned long id)
        : center(std::move(center)), id(id) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (auto alive = center.lock()) (*alive)->remove(id);
    }

    std::weak_ptr<NotificationCenter*> center;
    unsigned long id = 0;
};

// Defined here because State is a complete type only in this file.
NotificationCenter::Token::~Token() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Callback callback) {
    QMutexLocker lock(&m_mutex);
    Token token;
    // Ids rise from 1, one for each observer added.
    token.m_state = std::make_shared<Token::State>(m_self, ++m_lastId);
    m_observers.emplace(m_lastId, Observer{name, std::make_shared<Callback>(std::move(callback))});
    return token;
}

void NotificationCenter::remove(unsigned long id) {
    QMutexLocker lock(&m_mutex);
    m_observers.erase(id);
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    if (isMainThread()) {
        deliver(name, userInfo);
        return;
    }
    std::weak_ptr<NotificationCenter*> center = m_self;
    runOnMain([center, name, userInfo] {
        if (auto self = center.lock()) (*self)->deliver(name, userInfo);
    });
}

void NotificationCenter::deliver(const QString& name, const QVariantMap& userInfo) {
    // Callbacks are copied out under the lock and run after it is released, so an observer may add
    // or drop observers, or post, without deadlocking. An observer dropped during delivery may
    // still be called this once.
    std::vector<std::shared_ptr<Callback>> callbacks;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& [id, observer] : m_observers) {
            if (observer.name == name) callbacks.push_back(observer.callback);
        }
    }
    for (const auto& callback : callbacks) (*callback)(userInfo);
}
