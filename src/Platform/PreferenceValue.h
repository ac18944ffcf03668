#pragma once
// Reading a stored preference that a person may have edited: a value that is
// not of the expected kind or range is replaced by the default, written back
// so the complaint comes once, and reported on standard error. Any thread.

#include <QString>

#include <optional>

class Preferences;

struct IntegerRange {
    qint64 lowest;
    qint64 highest;
};
struct RealRange {
    double lowest;
    double highest;
};

// The stored integer, or `fallback` when it is absent or unusable.
qint64 integerPreference(Preferences& preferences, const QString& key, qint64 fallback,
                         IntegerRange range);
double realPreference(Preferences& preferences, const QString& key, double fallback,
                      RealRange range);
bool boolPreference(Preferences& preferences, const QString& key, bool fallback);

// The text parsed as the kind, or nothing when it is not one.
std::optional<qint64> parsedInteger(const QVariant& value);
std::optional<double> parsedReal(const QVariant& value);
std::optional<bool> parsedBool(const QVariant& value);
