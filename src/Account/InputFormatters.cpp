/*
 * Cleans text typed into the account forms. Mobile-number digits and allowed password characters
 * are kept in typed order, and everything else is dropped.
 */
#include "InputFormatters.h"

#include "Strings/Util.h"

namespace {

constexpr qsizetype kMobileDigits = 11;

}  // namespace

PhoneNumberText formatPhoneNumber(const QString& typed) {
    QString digits;
    for (const QChar c : typed)
        if (c >= u'0' && c <= u'9' && digits.size() < kMobileDigits) digits += c;
    QString shown = digits;
    // For example, 13812345678 becomes 138-1234-5678, and the nine digits 138123456 become
    // 138-1234-56.
    if (digits.size() > 8) shown = digits.left(3) + u'-' + digits.mid(3, 4) + u'-' + digits.mid(7);
    return {shown, digits};
}

QString filterPassword(const QString& typed) {
    QString kept;
    for (const QChar c : typed) {
        const bool letterOrDigit =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (letterOrDigit || Util::kPasswordSymbols.contains(c)) kept += c;
    }
    return kept;
}
