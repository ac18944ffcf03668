#pragma once
// The slot behind a process-wide accessor (`sharedConfig()`, `sharedRVPlayer()` …).
// The composition root builds the instance, owns it and installs it here at
// start-up, on the main thread, before any accessor runs; the accessor only
// returns it. Using an accessor before its instance is installed is a wiring
// fault and stops the process with the accessor's name.

#include <QtGlobal>

template <typename T>
class InstalledInstance {
public:
    // `instance` stays owned by the caller; nullptr uninstalls.
    static void install(T* instance) { slot() = instance; }
    static bool installed() { return slot() != nullptr; }

    static T& get(const char* accessor) {
        T* instance = slot();
        if (instance == nullptr) qFatal("%s: used before start-up installed it", accessor);
        return *instance;
    }

private:
    static T*& slot() {
        static T* instance = nullptr;
        return instance;
    }
};
