#pragma once
// The keys and the salt that the client shares with the service. They live in
// one settings file (lines "name = value", "#" comments) that both read, so
// no key is ever written into code.

#include <optional>
#include <string>

namespace vesk {

struct ProtocolKeys {
    std::string accountKey;      // 8 characters: sign-in, registration and SMS queries
    std::string configKey;       // 8 characters: the start-up configuration query
    std::string attributionKey;  // 8 characters: the install-attribution query
    std::string smsSalt;         // 13 characters: the SMS-code request's secret

    // nullopt, with the reason in *error, when the file is missing, a value is
    // absent or a value has the wrong length.
    static std::optional<ProtocolKeys> load(const std::string& path, std::string* error = nullptr);

    // $VESK_PROTOCOL_KEYS, else "protocol.conf" beside the running program,
    // else ../share/vesk/protocol.conf relative to it.
    static std::string defaultPath();

    // The process's keys from defaultPath(), loaded once; when they cannot be
    // read the reason goes once to standard error and every key is empty, so
    // nothing gets enciphered (and nothing is sent).
    static const ProtocolKeys& shared();
};

}  // namespace vesk
