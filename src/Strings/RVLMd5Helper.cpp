/*
 * Feeds bytes into an MD5 hash until update() stores the digest. After that, addData ignores input
 * and byteCount stops growing, and until then both result getters return empty.
 */
#include "RVLMd5Helper.h"

void RVLMd5Helper::addString(const QString& text) {
    addData(text.toUtf8());
}

void RVLMd5Helper::addData(const QByteArray& bytes) {
    if (!m_result.isEmpty()) return;
    m_hash.addData(bytes);
    m_byteCount += bytes.size();
}

void RVLMd5Helper::update() {
    if (m_result.isEmpty()) m_result = m_hash.result();
}

QString RVLMd5Helper::getResultString() const {
    return QString::fromLatin1(m_result.toHex());
}

QByteArray RVLMd5Helper::getResultData() const {
    return m_result;
}
