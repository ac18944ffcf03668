// The web engine's sandbox for a process running as root.
//
// Main thread, once, before QApplication is constructed. Chromium cannot
// sandbox a root process and refuses to start inside one, so as root the
// sandbox is switched off (with one line on standard error saying so);
// for every other user nothing is changed.
#pragma once

void allowWebEngineAsRoot();
