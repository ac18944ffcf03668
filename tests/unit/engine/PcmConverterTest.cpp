/*
 * Checks how PcmConverter turns decoded integer samples into the bytes of a sink's sample
 * container. A value of `bits` bits is shifted up to the top of the container and written
 * little-endian. Only the volume setting changes the value itself. A second test covers skipping
 * frames before a seek target and refusing configurations that would need a change of rate or a
 * loss of bits.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include <climits>

#include "Engine/Decode/FlacDecoder.h"
#include "Engine/PcmConverter.h"

namespace {

// Each int is cut to a char, so the listed values such as 0xFE give the raw bytes expected.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int value : values) out.append(char(value));
    return out;
}

}  // namespace

TEST(PcmConverter, ValuesAreLeftJustifiedInTheSinksContainerAndOnlyTheVolumeChangesThem) {
    struct Case {
        int bits;
        SampleFormat target;
        int volumePercent;
        std::int32_t sample;
        QByteArray expected;
    };
    // Worked shifts: 12 bits into S16 moves 0x7FF up by 4, to 0x7FF0 (bytes F0 7F). 24 bits into
    // S32 moves up by 8, giving 00 56 34 12. At 50%, 1001 becomes 500 (0x01F4), and INT_MAX
    // becomes 0x3FFFFFFF, so halves are dropped. At 0% the result is silence.
    const Case cases[] = {
        {16, SampleFormat::S16, 100, -2, bytes({0xFE, 0xFF})},
        {24, SampleFormat::S24In3, 100, 0x123456, bytes({0x56, 0x34, 0x12})},
        {24, SampleFormat::S24In3, 100, -1, bytes({0xFF, 0xFF, 0xFF})},
        {24, SampleFormat::S32, 100, 0x123456, bytes({0x00, 0x56, 0x34, 0x12})},
        {12, SampleFormat::S16, 100, 0x7FF, bytes({0xF0, 0x7F})},
        {20, SampleFormat::S24In3, 100, -1, bytes({0xF0, 0xFF, 0xFF})},
        {8, SampleFormat::S16, 100, -128, bytes({0x00, 0x80})},
        {32, SampleFormat::S32, 100, INT_MIN, bytes({0x00, 0x00, 0x00, 0x80})},
        {16, SampleFormat::S16, 50, 1001, bytes({0xF4, 0x01})},
        {32, SampleFormat::S32, 50, INT_MAX, bytes({0xFF, 0xFF, 0xFF, 0x3F})},
        {24, SampleFormat::S24In3, 0, 0x123456, bytes({0x00, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits, sample " << c.sample << ", volume " << c.volumePercent);
        const AudioFormat source = PcmConverter::sourceFormat(48000, 1, c.bits);
        PcmConverter converter;
        ASSERT_TRUE(converter.configure(c.bits, source, {48000, 1, c.target}, nullptr));
        converter.setVolumePercent(c.volumePercent);
        DecodedBlock block{48000, 1, c.bits, 1, {c.sample}};
        QByteArray out;
        // convert returns the number of frames written; here the block is one frame of one
        // channel.
        EXPECT_EQ(converter.convert(block, 0, out), 1);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(PcmConverter, SkipsTheFramesBeforeASeekTargetAndRefusesWhatItCannotCarry) {
    PcmConverter converter;
    const AudioFormat stereo = PcmConverter::sourceFormat(44100, 2, 16);
    ASSERT_TRUE(converter.configure(16, stereo, stereo, nullptr));
    // Samples are interleaved: three stereo frames (1,2), (3,4), (5,6). Skipping 2 frames leaves
    // only (5,6), written as two 16-bit little-endian values.
    DecodedBlock block{44100, 2, 16, 3, {1, 2, 3, 4, 5, 6}};
    QByteArray out;
    EXPECT_EQ(converter.convert(block, 2, out), 1);
    EXPECT_EQ(out, bytes({5, 0, 6, 0}));

    QString why;
    // A rate change is refused, and the reason names the target rate; 24-bit source samples into
    // an S16 container are refused as well.
    EXPECT_FALSE(converter.configure(16, stereo, {48000, 2, SampleFormat::S16}, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("48000"))) << why.toStdString();
    EXPECT_FALSE(converter.configure(24, PcmConverter::sourceFormat(44100, 2, 24),
                                     {44100, 2, SampleFormat::S16}, &why));
}
