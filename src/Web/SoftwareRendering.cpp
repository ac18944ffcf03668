#include "Web/SoftwareRendering.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace {

void setUnlessSet(const char* name, const QByteArray& value) {
    if (!qEnvironmentVariableIsSet(name)) qputenv(name, value);
}

}  // namespace

// Sets the GL integration and Quick backend only where they are unset, adds --disable-gpu to the
// Chromium flags, and turns on shared OpenGL contexts, an attribute Qt takes only before the
// application object exists.
void useSoftwareWebRendering() {
    setUnlessSet("QT_XCB_GL_INTEGRATION", "none");
    setUnlessSet("QT_QUICK_BACKEND", "software");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Any flag containing "gpu", such as "--ignore-gpu-blocklist", counts as the user's choice and
    // stops --disable-gpu; with no flags at all the result is just "--disable-gpu".
    if (!flags.contains("gpu")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
