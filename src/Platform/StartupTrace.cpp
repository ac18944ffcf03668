/*
 * Keeps no state: the environment variable is read on every call. mark() does nothing when the
 * variable is empty or the file cannot be opened, and it opens and closes the file for each line.
 */
#include "Platform/StartupTrace.h"

#include <QDateTime>
#include <QFile>
#include <QtGlobal>

namespace StartupTrace {

namespace {

QString traceFile() {
    return qEnvironmentVariable("VESK_STARTUP_TRACE");
}

}  // namespace

bool enabled() {
    return !traceFile().isEmpty();
}

void mark(const QString& name) {
    const QString path = traceFile();
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    file.write(
        QStringLiteral("%1 %2\n").arg(name).arg(QDateTime::currentMSecsSinceEpoch()).toUtf8());
}

}  // namespace StartupTrace
