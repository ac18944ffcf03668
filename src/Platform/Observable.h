#pragma once
// A value whose observers hear every assignment, also of an unchanged value.
// observe() calls the new observer at once with the current value; the
// returned Subscription ends the observation when it is destroyed (it may
// outlive the Observable). Observers run on the thread that calls set().

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

template <typename T>
class Observable {
public:
    using Callback = std::function<void(const T&)>;

    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                reset();
                m_observers = std::move(other.m_observers);
                m_id = std::exchange(other.m_id, 0);
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }

        void reset() {
            if (auto observers = m_observers.lock()) observers->erase(m_id);
            m_observers.reset();
            m_id = 0;
        }

    private:
        friend class Observable;
        using Observers = std::map<unsigned long, std::shared_ptr<Callback>>;
        Subscription(std::weak_ptr<Observers> observers, unsigned long id)
            : m_observers(std::move(observers)), m_id(id) {}

        std::weak_ptr<Observers> m_observers;
        unsigned long m_id = 0;
    };

    Observable() = default;
    explicit Observable(T initial) : m_value(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }

    void set(T value) {
        m_value = std::move(value);
        // Copy first: an observer may subscribe or unsubscribe while we notify.
        std::vector<std::shared_ptr<Callback>> callbacks;
        callbacks.reserve(m_observers->size());
        for (const auto& entry : *m_observers) callbacks.push_back(entry.second);
        for (const auto& callback : callbacks) (*callback)(m_value);
    }

    [[nodiscard]] Subscription observe(Callback callback) const {
        const unsigned long id = ++m_lastId;
        auto shared = std::make_shared<Callback>(std::move(callback));
        m_observers->emplace(id, shared);
        (*shared)(m_value);
        return Subscription(m_observers, id);
    }

private:
    using Observers = typename Subscription::Observers;
    T m_value{};
    mutable std::shared_ptr<Observers> m_observers = std::make_shared<Observers>();
    mutable unsigned long m_lastId = 0;
};
