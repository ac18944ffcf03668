/*
 * Reads the shared keys from a "name = value" settings file. Every line is trimmed; blank lines,
 * "#" lines and lines without "=" are skipped, and the last value for a name wins. The kEntries
 * table names each required key, the member it fills and its exact length, so a single loop checks
 * and copies them all. shared() loads the keys once per process from defaultPath() and falls back
 * to empty keys, while defaultPath() finds the file from the environment or from the program's own
 * location.
 */
#include "ProtocolKeys.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace vesk {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

struct Entry {
    const char* name;
    // A pointer to member lets one loop fill each field from the table.
    std::string ProtocolKeys::*member;
    std::size_t length;
};

constexpr std::array<Entry, 4> kEntries = {{
    {"account_key", &ProtocolKeys::accountKey, 8},
    {"config_key", &ProtocolKeys::configKey, 8},
    {"attribution_key", &ProtocolKeys::attributionKey, 8},
    {"sms_salt", &ProtocolKeys::smsSalt, 13},
}};

bool fail(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
}

}  // namespace

std::optional<ProtocolKeys> ProtocolKeys::load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        fail(error, "cannot read protocol keys file " + path);
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // The split is at the first '=', so a value may itself contain '='; a repeated name
        // overwrites the earlier value.
        values[trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
    }

    ProtocolKeys keys;
    for (const Entry& entry : kEntries) {
        const auto found = values.find(entry.name);
        if (found == values.end()) {
            fail(error, std::string(entry.name) + " is missing from " + path);
            return std::nullopt;
        }
        // Lengths are counted in bytes of the trimmed value.
        if (found->second.size() != entry.length) {
            fail(error, std::string(entry.name) + " must be " + std::to_string(entry.length) +
                            " characters long in " + path);
            return std::nullopt;
        }
        keys.*entry.member = found->second;
    }
    return keys;
}

const ProtocolKeys& ProtocolKeys::shared() {
    // As a function-local static, this is initialised once, so the failure is also printed only
    // once.
    static const ProtocolKeys keys = [] {
        std::string error;
        auto loaded = load(defaultPath(), &error);
        if (!loaded) std::fprintf(stderr, "vesk: %s\n", error.c_str());
        return loaded.value_or(ProtocolKeys{});
    }();
    return keys;
}

std::string ProtocolKeys::defaultPath() {
    if (const char* overridden = std::getenv("VESK_PROTOCOL_KEYS"); overridden && *overridden)
        return overridden;
    std::error_code ignored;
    // On failure read_symlink leaves an empty path, and both candidates then become relative to
    // the working directory.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const std::filesystem::path beside = program.parent_path() / "protocol.conf";
    if (std::filesystem::exists(beside, ignored)) return beside.string();
    // For example, a program in /opt/vesk/bin resolves to /opt/vesk/share/vesk/protocol.conf.
    return (program.parent_path() / ".." / "share" / "vesk" / "protocol.conf")
        .lexically_normal()
        .string();
}

}  // namespace vesk
