#pragma once
// The keyring over the Secret Service of the session bus (QtKeychain).
// No plain-text fallback: without a Secret Service, calls answer Unavailable.
// Main thread only.

#include "Platform/Keyring.h"

class SecretServiceKeyring : public Keyring {
public:
    explicit SecretServiceKeyring(QString service) : m_service(std::move(service)) {}
    void read(const QString& key, ReadDone done) override;
    void write(const QString& key, const QString& secret, Done done) override;
    void remove(const QString& key, Done done) override;

private:
    QString m_service;
};
