#pragma once
// One blocking request to the log collector's address, with one time-out for
// connecting, sending and receiving. For the telemetry workers' own threads,
// never the main thread.

#include <QString>

#include <chrono>
#include <string>

enum class CollectorMethod { Get, Post };

// Whether the collector answered 200.
bool sendToCollector(const QString& address, CollectorMethod method, const std::string& body,
                     std::chrono::milliseconds timeout);
