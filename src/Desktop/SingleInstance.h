#pragma once
// One vesk per session: a start that finds another vesk on the session bus
// raises its window and steps aside, so two processes never share one data
// root. Main thread, before the application's own start-up; blocks for at
// most about two seconds on the bus.

// True when another vesk answered and was raised.
bool raiseRunningInstance();
