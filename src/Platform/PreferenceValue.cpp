/*
 * Reads a preference, parses it as the wanted kind and checks it against an inclusive range. An
 * absent key yields the default silently. An unparsable or out-of-range value goes to replaced(),
 * which logs the first 40 characters of the stored text and writes the default back.
 */
#include "PreferenceValue.h"

#include <QVariant>

#include <cmath>
#include <cstdio>

#include "Preferences.h"

namespace {

template <typename T>
T replaced(Preferences& preferences, const QString& key, T fallback) {
    std::fprintf(stderr,
                 "vesk: the preference \"%s\" holds \"%s\", which is not a valid value; "
                 "using %s instead\n",
                 qPrintable(key), qPrintable(preferences.value(key).toString().left(40)),
                 qPrintable(QVariant::fromValue(fallback).toString()));
    preferences.setValue(key, fallback);
    return fallback;
}

template <typename T, typename Range, typename Parse>
T ranged(Preferences& preferences, const QString& key, T fallback, Range range, Parse parse) {
    if (!preferences.contains(key)) return fallback;
    const std::optional<T> number = parse(preferences.value(key));
    // Bounds are inclusive: with the range {1, 8}, "8" is kept and "12" is replaced by the
    // fallback.
    if (number && *number >= range.lowest && *number <= range.highest) return *number;
    return replaced(preferences, key, fallback);
}

}  // namespace

std::optional<qint64> parsedInteger(const QVariant& value) {
    bool ok = false;
    // Leading and trailing spaces are dropped first, so " 5 " parses as 5.
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<double> parsedReal(const QVariant& value) {
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    // Text that parses to infinity or NaN is refused.
    return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

std::optional<bool> parsedBool(const QVariant& value) {
    // Only true, false, 1 and 0 count, in any case; "yes" is refused.
    const QString text = value.toString().trimmed().toLower();
    if (text == u"true" || text == u"1") return true;
    if (text == u"false" || text == u"0") return false;
    return std::nullopt;
}

qint64 integerPreference(Preferences& preferences, const QString& key, qint64 fallback,
                         IntegerRange range) {
    return ranged(preferences, key, fallback, range, parsedInteger);
}

double realPreference(Preferences& preferences, const QString& key, double fallback,
                      RealRange range) {
    return ranged(preferences, key, fallback, range, parsedReal);
}

bool boolPreference(Preferences& preferences, const QString& key, bool fallback) {
    if (!preferences.contains(key)) return fallback;
    if (const auto flag = parsedBool(preferences.value(key))) return *flag;
    return replaced(preferences, key, fallback);
}
