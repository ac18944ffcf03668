#pragma once
// One vesk window per session: the window claims its own name on the
// session bus (vesk-cli never does); a start that finds the name taken asks
// that vesk to come to the front (WindowActivation, with this start's
// activation token) and steps aside, so two windows never share
// one data root. Claiming is atomic, so two starts at once cannot both win.
// Main thread, before the application's own start-up; blocks for at most
// about two seconds on the bus.

inline constexpr char kWindowServiceName[] = "io.github.vesk.Vesk";

// False when another vesk holds the name (it was asked to come to the
// front); true when this process holds it now, or there is no session bus.
bool claimTheWindowName();
