#pragma once
// The MD5 of a decoded signal as FLAC's STREAMINFO defines it: every sample,
// channels interleaved, little-endian, signed, in as many whole bytes as the
// bits per sample need. Fed the blocks of one stream in order from its first
// sample; says whether it matches the stream's own. Playback thread only.

#include <QByteArray>
#include <QCryptographicHash>

struct DecodedBlock;

class SignalDigest {
public:
    // `expected`: the 16 bytes from STREAMINFO; all zeros when the encoder left it out.
    explicit SignalDigest(const QByteArray& expected);

    static QByteArray fromStreamInfoBlock(const QByteArray& streamInfoBlock);

    bool hasExpected() const { return m_hasExpected; }
    void add(const DecodedBlock& block);
    bool matches();

private:
    QByteArray m_expected;
    bool m_hasExpected = false;
    QCryptographicHash m_hash{QCryptographicHash::Md5};
    QByteArray m_packed;
};
