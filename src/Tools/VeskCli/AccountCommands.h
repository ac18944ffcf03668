#pragma once
// vesk-cli's account commands: login, logout, whoami, and the automatic
// sign-in before the other commands. Main thread; each runs the event loop
// until the service has answered.

class Wiring;
struct CliOptions;

namespace AccountCommands {

// login, logout or whoami; the process's exit code.
int run(const CliOptions& options, Wiring& wiring);
// Signs the remembered user in again, when there is one who chose it, and
// waits for the answer (the track cache then holds that user's lists).
void signInAgain(Wiring& wiring);

}  // namespace AccountCommands
