#include "ClientFileLogger.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include "CollectorRequest.h"

#include "Platform/InstalledInstance.h"
#include "Platform/PropertyList.h"

namespace {

constexpr int kTickWeight = 5;

}  // namespace

ClientFileLogger::ClientFileLogger(Environment environment)
    : m_environment(std::move(environment)), m_context(std::make_unique<QObject>()) {
    m_thread.setObjectName(QStringLiteral("client_file_logger"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    onQueueAndWait([this] {
        m_tick = new QTimer(m_context.get());
        m_tick->setInterval(m_environment.weightTickMs);
        QObject::connect(m_tick, &QTimer::timeout, m_context.get(), [this] {
            if (m_weight != 0) setWeight(m_weight + kTickWeight);
        });
        m_tick->start();
    });
}

ClientFileLogger::~ClientFileLogger() {
    onQueueAndWait([this] {
        if (m_weight != 0) flush();  // the last records, often handed over at quit
        m_context.reset();           // its timers die on their own thread
    });
    m_thread.quit();
    m_thread.wait();
}

ClientFileLogger& ClientFileLogger::instance() {
    return InstalledInstance<ClientFileLogger>::get("ClientFileLogger::instance");
}

void ClientFileLogger::onQueue(std::function<void()> work) {
    QMetaObject::invokeMethod(m_context.get(), std::move(work), Qt::QueuedConnection);
}

void ClientFileLogger::onQueueAndWait(const std::function<void()>& work) {
    if (QThread::currentThread() == &m_thread) {
        work();
        return;
    }
    QMetaObject::invokeMethod(m_context.get(), work, Qt::BlockingQueuedConnection);
}

QString ClientFileLogger::logFilePath() const {
    return QDir(m_environment.logFileDirectory()).filePath(QStringLiteral("debug.plist"));
}

void ClientFileLogger::setWriteToDiskThreshold(int threshold, bool /*debugMode: capacity only*/) {
    onQueueAndWait([this, threshold] {
        m_threshold = threshold;
        loadStoredLogs();
    });
}

void ClientFileLogger::loadStoredLogs() {
    if (m_loaded) return;
    m_loaded = true;
    // What is in memory came later than what is on disk: it stays in front.
    if (const auto stored = PropertyList::readFile(logFilePath())) m_logs += stored->toStringList();
    if (!m_environment.formerLogFiles) return;
    QStringList merged;
    for (const QString& former : m_environment.formerLogFiles()) {
        if (former == logFilePath()) continue;
        const auto stored = PropertyList::readFile(former);
        if (!stored) continue;
        m_logs += stored->toStringList();
        merged << former;
    }
    // The former files go only once their records are safe in the one file.
    if (merged.isEmpty() || !flush()) return;
    for (const QString& former : merged) QFile::remove(former);
}

void ClientFileLogger::setServerUrl(const QString& url) {
    onQueue([this, url] { m_serverUrl = url; });
}

void ClientFileLogger::log(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    const QString text =
        QString::fromUtf8(bytes.constData(), qstrnlen(bytes.constData(), bytes.size()));
    onQueue([this, text] { writeOneLog(text); });
}

void ClientFileLogger::writeOneLog(const QString& text) {
    if (text.isEmpty()) return;
    m_logs.prepend(text);
    setWeight(m_weight + 1);
}

void ClientFileLogger::setWeight(int weight) {
    if (weight == m_weight) return;
    m_weight = weight;
    if (m_weight >= m_threshold) flush();
}

bool ClientFileLogger::flush() {
    loadStoredLogs();  // never write over records the file holds and memory does not
    if (m_logs.isEmpty()) {
        QFile::remove(logFilePath());
    } else if (!PropertyList::writeFile(logFilePath(), m_logs)) {
        // The weight stays: the next record, and the end, try again.
        qWarning("the log buffer could not be written to %s", qPrintable(logFilePath()));
        return false;
    }
    m_weight = 0;  // without another flush
    return true;
}

void ClientFileLogger::sendLogAfterDelay(int seconds) {
    onQueue([this, seconds] {
        QTimer::singleShot(seconds * 1000, m_context.get(), [this] { startSendLog(); });
    });
}

void ClientFileLogger::startSendLog() {
    onQueue([this] {
        if (m_serverUrl.isEmpty()) return;
        loadStoredLogs();
        if (sendToCollector(m_serverUrl, CollectorMethod::Post,
                            m_logs.join(QString()).toStdString(),
                            std::chrono::milliseconds(m_environment.uploadTimeoutMs)))
            removeLog();
    });
}

void ClientFileLogger::removeLog() {
    // The queue is serial: nothing was added while the upload ran.
    if (m_logs.isEmpty()) return;
    m_logs.clear();
    flush();  // at once: left in the file, they would be sent again at the next start
}

void ClientFileLogger::sync() {
    onQueueAndWait([] {});
}

QStringList ClientFileLogger::logsInMemory() {
    QStringList logs;
    onQueueAndWait([&] { logs = m_logs; });
    return logs;
}

int ClientFileLogger::writeToDiskWeight() {
    int weight = 0;
    onQueueAndWait([&] { weight = m_weight; });
    return weight;
}
