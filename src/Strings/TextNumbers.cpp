/*
 * Reads a leading integer or a yes/no flag from service text, both starting after the same
 * optional white space and single sign.
 */
#include "TextNumbers.h"

#include <limits>

namespace vesk {
namespace {

qsizetype skipSpaceAndSign(const QString& text, bool* negative) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (negative != nullptr) *negative = text[i] == u'-';
        ++i;
    }
    return i;
}

}  // namespace

qint64 leadingInteger(const QString& text) {
    bool negative = false;
    qsizetype i = skipSpaceAndSign(text, &negative);
    quint64 magnitude = 0;
    // A negative number may reach 2^63, so "-9223372036854775808" reads exactly; a positive one
    // stops at 2^63-1.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const quint64 digit = quint64(text[i].unicode() - u'0');
        // This tests magnitude*10+digit > limit without overflowing. "99999999999999999999"
        // saturates to the qint64 maximum.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;  // saturates like strtoll
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic lets a magnitude of 2^63 become the qint64 minimum without
    // signed overflow.
    return negative ? qint64(~magnitude + 1) : qint64(magnitude);
}

bool leadingBool(const QString& text) {
    qsizetype i = skipSpaceAndSign(text, nullptr);
    while (i < text.size() && text[i] == u'0') ++i;
    if (i >= text.size()) return false;
    const QChar c = text[i];
    // "  -007" and "yes" read as true, because the sign and zeros are skipped. "0", "" and "no"
    // read as false.
    return (c >= u'1' && c <= u'9') || c == u'Y' || c == u'y' || c == u'T' || c == u't';
}

}  // namespace vesk
