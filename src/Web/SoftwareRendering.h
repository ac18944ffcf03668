// Chooses how the web views draw, before the application object exists.
//
// Main thread, once, before QApplication is constructed. The pages are
// static catalogue and editorial HTML, so they are composited in software:
// loading the OpenGL driver stack (Mesa's llvmpipe on a virtual display, a
// GPU driver and LLVM on many desktops) would cost the window process more
// memory than the whole rest of the player. A value the user has already
// set in the environment for any of these choices is kept.
#pragma once

void useSoftwareWebRendering();
