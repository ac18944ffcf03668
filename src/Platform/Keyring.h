#pragma once
// Secrets kept by the desktop's keyring (the Secret Service), by key.
// Asynchronous: each call answers once, on the main thread, possibly before
// it returns. Main thread only; the keyring owns the secrets.

#include <QString>

#include <functional>

class Keyring {
public:
    enum class Status {
        Ok,
        NotFound,     // nothing stored under the key
        Unavailable,  // no keyring on this desktop (no Secret Service on the bus)
        Failed,       // there is one, but it refused or broke
    };
    using ReadDone = std::function<void(Status status, const QString& secret)>;
    using Done = std::function<void(Status status)>;

    virtual ~Keyring() = default;
    virtual void read(const QString& key, ReadDone done) = 0;
    virtual void write(const QString& key, const QString& secret, Done done) = 0;
    virtual void remove(const QString& key, Done done) = 0;
};
