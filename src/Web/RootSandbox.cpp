/*
 * As root, sets QTWEBENGINE_DISABLE_SANDBOX to 1, printing the notice only when the user had not
 * already set it so; for any other user nothing is changed.
 */
#include "Web/RootSandbox.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>

void allowWebEngineAsRoot() {
    if (geteuid() != 0) return;
    if (qgetenv("QTWEBENGINE_DISABLE_SANDBOX") != "1")
        std::fprintf(stderr,
                     "vesk: running as root: the web pages run without the web engine's sandbox\n");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
