#pragma once
// vesk-cli's account commands: login, logout, whoami, and the automatic
// sign-in before the other commands. Main thread; each runs the event loop
// until the service has answered.

class Wiring;
struct CliOptions;

namespace AccountCommands {

// login, logout or whoami; the process's exit code.
int run(const CliOptions& options, Wiring& wiring);
// Signs the remembered user in again, when there is one who chose it; the
// track cache's lists are that user's even before the service answers.
void signInAgain(Wiring& wiring);

}  // namespace AccountCommands
