#pragma once
// vesk-cli's answers to confirmations: "yes" when --yes was given (or the
// command itself was typed in a running session), else a question on the
// terminal; with no terminal to ask on, the answer is "no" and the user is
// told about --yes. Main thread; blocks while the user types.

#include "Platform/Alerts.h"

class TerminalAlerts : public Alerts {
public:
    explicit TerminalAlerts(bool assumeYes) : m_assumeYes(assumeYes) {}
    void setAssumeYes(bool assumeYes) { m_assumeYes = assumeYes; }
    int ask(const AlertRequest& request) override;

private:
    bool m_assumeYes;
};
