// Chromium switches for pages as small as the service's, before the
// application object exists: one renderer process for all of them, and no
// zygote processes where the sandbox is off anyway (they exist to start
// sandboxed renderers; unsandboxed they only cost two processes and a
// tenth of a second before the first view). Switches the user has put in
// QTWEBENGINE_CHROMIUM_FLAGS are kept.
//
// Main thread, once, before QApplication is constructed and after the
// sandbox choice (allowWebEngineAsRoot).
#pragma once

void useLeanWebEngine();
