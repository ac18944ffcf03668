#pragma once
// Reads what the sound server runs for this process's playback stream while
// it plays: the rate it took the stream at, the rate and bits of the sink the
// stream plays to (on PipeWire the sink runs at its graph's rate, which
// follows the track where the allowed rates let it), both volumes and the
// other streams on that sink. Asks the server each time; nothing is cached.
//
// Blocks while it asks (at most about two seconds when the server does not
// answer): call it off the main thread.

#include "SignalPathVerdict.h"

// known is false when no server answers or this process plays nothing there.
ServerStreamFacts readServerStream();
