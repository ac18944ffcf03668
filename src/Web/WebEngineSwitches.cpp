/*
 * Appends --renderer-process-limit=1, plus --no-zygote when the sandbox is off, to
 * QTWEBENGINE_CHROMIUM_FLAGS, skipping any switch whose name is already present.
 */
#include "Web/WebEngineSwitches.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

void addUnlessNamed(QByteArray& flags, const QByteArray& name, const QByteArray& value = {}) {
    // A name match anywhere keeps the user's value: "--renderer-process-limit=4" is left as it is.
    if (flags.contains(name)) return;
    flags += ' ' + name + value;
}

}  // namespace

void useLeanWebEngine() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    addUnlessNamed(flags, "--renderer-process-limit", "=1");
    // Reads the variable that allowWebEngineAsRoot sets, which is why that has to run first.
    if (qgetenv("QTWEBENGINE_DISABLE_SANDBOX") == "1") addUnlessNamed(flags, "--no-zygote");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}
