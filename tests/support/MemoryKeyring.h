#pragma once
// A keyring in memory for tests: answers at once, or Unavailable like a
// desktop without a Secret Service.

#include <QMap>

#include "Platform/Keyring.h"

class MemoryKeyring : public Keyring {
public:
    void read(const QString& key, ReadDone done) override {
        if (!available) return done(Status::Unavailable, {});
        if (!secrets.contains(key)) return done(Status::NotFound, {});
        done(Status::Ok, secrets.value(key));
    }
    void write(const QString& key, const QString& secret, Done done) override {
        if (available) secrets[key] = secret;
        done(available ? Status::Ok : Status::Unavailable);
    }
    void remove(const QString& key, Done done) override {
        secrets.remove(key);
        done(available ? Status::Ok : Status::Unavailable);
    }

    bool available = true;
    QMap<QString, QString> secrets;
};
