#pragma once
// The shared device identifier: 40 random hex digits stored once in the
// user's data directory, the same for every run of the client.

#include <QString>

namespace SharedDeviceId {

QString defaultFile();  // $XDG_DATA_HOME/vesk/device-id

// Reads the identifier, creating and storing a new one on first use. When the
// file cannot be written the new value is still returned.
QString valueAt(const QString& file);

}  // namespace SharedDeviceId
