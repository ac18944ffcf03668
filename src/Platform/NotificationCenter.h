#pragma once
// Process-wide notifications by name. Observers always run on the main
// thread: a post from the main thread calls them at once, a post from another
// thread is queued to the main thread. Tokens end an observation on destruction.

#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

inline constexpr char RVLoginStateChangeNotification[] = "RVLoginStateChangeNotification";
inline constexpr char RVOutlineSelectChangeNotification[] = "RVOutlineSelectChangeNotification";
inline constexpr char RVPopoverListSelectChangeNotification[] =
    "RVPopoverListSelectChangeNotification";
inline constexpr char RVAddDownloadNotification[] = "RVAddDownloadNotification";
inline constexpr char RVDeleteDownloadNotification[] = "RVDeleteDownloadNotification";
inline constexpr char RVDeleteDownloadedNotification[] = "RVDeleteDownloadedNotification";
inline constexpr char RVDownloadFinishNotification[] = "RVDownloadFinishNotification";
inline constexpr char RVDownloadThreadNumberChangeNotification[] =
    "RVDownloadThreadNumberChangeNotification";
inline constexpr char RVDownloadMessageNotification[] = "RVDownloadMessageNotification";
// The service host became reachable or unreachable; userInfo "reachable": bool.
inline constexpr char RVReachabilityChangeNotification[] = "RVReachabilityChangeNotification";
// The network went away while a track downloaded for playback (the window shows the alert).
inline constexpr char RVNetworkLostNotification[] = "RVNetworkLostNotification";

class NotificationCenter {
public:
    using Callback = std::function<void(const QVariantMap& userInfo)>;

    class Token {
    public:
        Token() = default;
        Token(Token&&) noexcept = default;
        Token& operator=(Token&&) noexcept = default;
        ~Token();

    private:
        friend class NotificationCenter;
        struct State;
        std::shared_ptr<State> m_state;
    };

    static NotificationCenter& defaultCenter();

    [[nodiscard]] Token addObserver(const QString& name, Callback callback);
    void post(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Observer {
        QString name;
        std::shared_ptr<Callback> callback;
    };
    void remove(unsigned long id);
    void deliver(const QString& name, const QVariantMap& userInfo);

    QMutex m_mutex;
    std::map<unsigned long, Observer> m_observers;
    unsigned long m_lastId = 0;
    std::shared_ptr<NotificationCenter*> m_self = std::make_shared<NotificationCenter*>(this);
};
