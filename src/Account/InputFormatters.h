#pragma once
// The account forms' input formatters. Pure functions; any thread.

#include <QString>

// The mobile-number field: the text's digits, at most 11; more than 8 are
// shown as 138-1234-5678. `value` is the digits only.
struct PhoneNumberText {
    QString shown;
    QString value;
};
PhoneNumberText formatPhoneNumber(const QString& typed);

// The password field keeps only A-Z, a-z, 0-9 and the 32 password symbols.
QString filterPassword(const QString& typed);
