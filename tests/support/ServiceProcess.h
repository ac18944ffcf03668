#pragma once
// Starts a vesk-service for a test binary: free loopback port, small
// catalogue, its own data folder; stops it (only this process) at the end.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class ServiceProcess {
public:
    ServiceProcess() = default;
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Returns false (with the service's output in *error) when it did not come up.
    bool start(const QStringList& extraArguments = {}, QString* error = nullptr);
    void stop();

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    int port() const { return m_port; }
    QString dataDirectory() const { return m_data.path(); }
    static QString protocolKeysFile();

private:
    QTemporaryDir m_data;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};
