#pragma once
// Brings a top-level window back to the user when another start of the
// program asks for it: out of minimised, shown, raised and asked to be
// activated. Where the window system lets a client decide (X11) that puts it
// in front; on Wayland the compositor decides (Qt activates through
// xdg-activation where the compositor offers it), so the window also asks for
// attention for when it stays behind. Main thread.

class QWidget;

void bringToFront(QWidget& window);
