#pragma once
// Runs this program again under a private session bus of its own (once:
// `marker` names the environment variable that says it is there). For the
// benchmarks that start the desktop integration or a sound server. Call first
// in main; returns only when already on that bus or when dbus-run-session is
// missing (then with a warning).

#include <QtGlobal>

#include <unistd.h>

#include <cstdio>
#include <vector>

inline void runOnOwnSessionBus(int argc, char** argv, const char* marker) {
    if (qgetenv(marker) == "own") return;
    qputenv(marker, "own");
    std::vector<char*> arguments{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    arguments.insert(arguments.end(), argv, argv + argc);
    arguments.push_back(nullptr);
    execvp("dbus-run-session", arguments.data());
    std::fprintf(stderr, "%s: no dbus-run-session: running on no session bus of its own\n", argv[0]);
}
