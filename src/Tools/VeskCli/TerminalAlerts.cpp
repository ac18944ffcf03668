/*
 * Answers alert requests on the terminal: a request with at most one button is only printed;
 * otherwise --yes, a missing terminal or the typed answer decides.
 */
#include "TerminalAlerts.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

int TerminalAlerts::ask(const AlertRequest& request) {
    if (request.buttons.size() <= 1) {  // a notice: nothing to choose
        std::cerr << "vesk-cli: " << request.message.toStdString() << ": "
                  << request.informativeText.toStdString() << std::endl;
        return 0;
    }
    // 0 is the answer taken as yes here; -1 means no one could be asked, and 1 is a refusal.
    if (m_assumeYes) return 0;
    if (isatty(STDIN_FILENO) == 0) {
        std::cerr << "vesk-cli: " << request.message.toStdString() << ": "
                  << request.informativeText.toStdString()
                  << "\nvesk-cli: no terminal to confirm on; give --yes to remove anyway"
                  << std::endl;
        return -1;
    }
    std::cout << request.message.toStdString() << "\n"
              << request.informativeText.toStdString() << " [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Only "y", "Y" or "yes" exactly confirm; an empty line or end of input refuses.
    return answer == "y" || answer == "Y" || answer == "yes" ? 0 : 1;
}
