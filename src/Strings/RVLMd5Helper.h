#pragma once
// Incremental MD5: add text or bytes, then update() to finish the digest.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

class RVLMd5Helper {
public:
    void addString(const QString& text);
    void addData(const QByteArray& bytes);
    void update();  // finishes the digest; further adds are ignored

    QString getResultString() const;   // 32 lower-case hex digits
    QByteArray getResultData() const;  // the 16 digest bytes
    qint64 byteCount() const { return m_byteCount; }

private:
    QCryptographicHash m_hash{QCryptographicHash::Md5};
    QByteArray m_result;
    qint64 m_byteCount = 0;
};
