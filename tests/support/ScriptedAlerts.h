#pragma once
// Answers every alert with `answer` and keeps what was asked.

#include <QList>

#include "Platform/Alerts.h"

class ScriptedAlerts : public Alerts {
public:
    int ask(const AlertRequest& request) override {
        asked.append(request);
        return answer;
    }
    int answer = 0;
    QList<AlertRequest> asked;
};
