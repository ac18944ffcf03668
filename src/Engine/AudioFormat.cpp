/*
 * Describes a format as "<bits>-bit <rate> Hz <channels> ch"; any format other than S16 and S24In3
 * reads as 32-bit.
 */
#include "AudioFormat.h"

QString AudioFormat::describe() const {
    const int bits = sampleFormat == SampleFormat::S16      ? 16
                     : sampleFormat == SampleFormat::S24In3 ? 24
                                                            : 32;
    return QStringLiteral("%1-bit %2 Hz %3 ch").arg(bits).arg(sampleRate).arg(channels);
}
