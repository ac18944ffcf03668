#pragma once
// Reading numbers and flags out of loosely formed service texts.

#include <QString>

namespace vesk {

// The leading decimal integer after optional white space and sign; 0 when none.
qint64 leadingInteger(const QString& text);

// After optional white space, sign and zeros, a first character of 1-9, Y, y,
// T or t reads as true; anything else as false.
bool leadingBool(const QString& text);

}  // namespace vesk
