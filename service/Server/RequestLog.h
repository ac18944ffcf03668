#pragma once
// One JSON line per request in <data>/requests.jsonl. Enciphered query
// values are logged by length only: they carry passwords.

#include <httplib.h>

#include <QString>

#include <mutex>

class RequestLog {
public:
    explicit RequestLog(QString path) : m_path(std::move(path)) {}
    void write(const httplib::Request& request, const httplib::Response& response);
    static std::string redactedTarget(const std::string& target);

private:
    QString m_path;
    std::mutex m_mutex;
};
