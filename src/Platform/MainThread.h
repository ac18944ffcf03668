#pragma once
// Delivery of work to the main (GUI) thread's event loop.

#include <functional>

// Queues fn on the main thread's event loop, also when called from it.
void runOnMain(std::function<void()> fn);

// Runs fn on the main thread and returns when it has run; runs it directly
// when already on the main thread.
void runOnMainAndWait(const std::function<void()>& fn);

bool isMainThread();
