/*
 * Publishes an org.freedesktop.Application adaptor on the window's session-bus object so that a
 * bus call to Activate reaches the callback given at construction. The adaptor is a child of the
 * WindowActivation, and start() exports it with ExportAdaptors. Calls arrive only after start()
 * succeeds, and the destructor unregisters the path only in that case.
 */
#include "WindowActivation.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QVariantMap>

namespace {

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    ApplicationAdaptor(std::function<void(const QString&)> activate, QObject* parent)
        : QDBusAbstractAdaptor(parent), m_activate(std::move(activate)) {}

public slots:
    void Activate(const QVariantMap& platformData) {
        // When the platform data has no token key, value() returns an invalid QVariant whose
        // toString() is empty, so the callback then gets an empty token.
        m_activate(platformData.value(QString::fromLatin1(kActivationTokenKey)).toString());
    }

private:
    std::function<void(const QString&)> m_activate;
};

}  // namespace

WindowActivation::WindowActivation(std::function<void(const QString& token)> activate,
                                   QObject* parent)
    : QObject(parent) {
    // Parenting to this lets Qt delete the adaptor with the object and lets ExportAdaptors find
    // it.
    new ApplicationAdaptor(std::move(activate), this);
}

WindowActivation::~WindowActivation() {
    if (m_exported)
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kWindowObjectPath));
}

bool WindowActivation::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_exported = bus.isConnected() && bus.registerObject(QString::fromLatin1(kWindowObjectPath),
                                                         this, QDBusConnection::ExportAdaptors);
    return m_exported;
}

#include "WindowActivation.moc"
