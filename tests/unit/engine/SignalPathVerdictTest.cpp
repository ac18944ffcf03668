// The signal path's verdict from what each step really does.

#include <gtest/gtest.h>

#include "Engine/Output/SignalPathVerdict.h"

namespace {

const AudioFormat kCd{44100, 2, SampleFormat::S16};
const AudioFormat kHiRes{96000, 2, SampleFormat::S24In3};
const AudioFormat kHiResIn32{96000, 2, SampleFormat::S32};

// Server facts for PipeWire: known, on a named sink, with the rate our stream got and the rate the
// sink runs at.
ServerStreamFacts pipeWireAt(int streamRate, int sinkRate) {
    ServerStreamFacts server;
    server.known = true;
    server.pipeWire = true;
    server.sinkName = QStringLiteral("testsink");
    server.streamRate = streamRate;
    server.sinkRate = sinkRate;
    server.sinkBits = 24;  // float32
    return server;
}

// The same facts, but for a plain PulseAudio server: the stream and sink share one rate, and the
// sink's mixing depth is set by the caller.
ServerStreamFacts plainPulseAt(int rate, int bits) {
    ServerStreamFacts server = pipeWireAt(rate, rate);
    server.pipeWire = false;
    server.sinkBits = bits;
    return server;
}

// Takes a copy, applies the lambda and returns it, so a table entry can alter one field of a fact
// set in place.
template <typename Change>
ServerStreamFacts changed(ServerStreamFacts server, Change change) {
    change(server);
    return server;
}

// Each case gives the facts and expects the exact list of reasons, in order, plus the advice text
// and whether a drop-in config comes with the verdict. The verdict is bit-perfect exactly when
// there are no reasons.
TEST(SignalPathVerdict, NamesEveryStepThatTouchesTheSamples) {
    const QString fixedVolumeAdvice = QStringLiteral("打开“固定音量（比特完美）”，在功放或 DAC 上调节音量");
    struct Case {
        const char* name;
        SignalPathFacts facts;
        QStringList reasons;
        QString advice;
        bool dropIn = false;
    };
    // Of note: ALSA hw taking 24-bit samples in a 32-bit container is no reason, but hw at another
    // rate is one. Default server facts with a pulse output yield the "stream not found" reason. A
    // plain PulseAudio rate mismatch gives two reasons and no drop-in. An open error gives a
    // single reason carrying the device's message.
    const Case cases[] = {
        {"PipeWire follows the track's rate", {kHiRes, kHiRes, "pulse", 1.0F, pipeWireAt(96000, 96000), {}}, {}, {}},
        {"PipeWire refuses the rate: resampled, with the drop-in",
         {kHiRes, kHiRes, "pulse", 1.0F, pipeWireAt(96000, 48000), {}},
         {"声音服务器把 96000 Hz 重采样为 48000 Hz"},
         "PipeWire 允许的采样率中没有 96000 Hz：把它加入 default.clock.allowed-rates",
         true},
        {"another stream holds the graph's rate",
         {kCd, kCd, "pulse", 1.0F, changed(pipeWireAt(44100, 48000), [](auto& s) { s.otherStreams = 1; }), {}},
         {"声音服务器把 44100 Hz 重采样为 48000 Hz"},
         "另有 1 路声音在同一输出上以 48000 Hz 播放；停止它后再播放这首"},
        {"player volume below 100 %",
         {kCd, kCd, "alsa:hw:0,0", 0.5F, {}, {}},
         {"播放器音量为 50%，采样值被缩放"},
         fixedVolumeAdvice},
        {"fixed volume: the player applies 100 %", {kCd, kCd, "pulse", 1.0F, pipeWireAt(44100, 44100), {}}, {}, {}},
        {"our stream's volume in the server",
         {kCd, kCd, "pulse", 1.0F, changed(pipeWireAt(44100, 44100), [](auto& s) { s.streamVolume = 0.7F; }), {}},
         {"声音服务器中这路声音的音量为 70%"},
         {}},
        {"the sink's volume",
         {kCd, kCd, "pulse:testsink", 1.0F, changed(pipeWireAt(44100, 44100), [](auto& s) { s.sinkVolume = 0.5F; }), {}},
         {"输出 testsink 的音量为 50%"},
         {}},
        {"the server took another rate than ours",
         {kHiRes, kHiRes, "pulse", 1.0F, plainPulseAt(48000, 24), {}},
         {"声音服务器以 48000 Hz 接收这路声音，源为 96000 Hz", "声音服务器把 96000 Hz 重采样为 48000 Hz"},
         {}},
        {"our stream not found on the server", {kCd, kCd, "pulse", 1.0F, {}, {}},
         {"声音服务器上找不到这路声音，无法确认它是否被处理"}, {}},
        {"ALSA hw: takes 24 bits in 32", {kHiRes, kHiResIn32, "alsa:hw:0,0", 1.0F, {}, {}}, {}, {}},
        {"ALSA hw: at another rate", {kHiRes, {48000, 2, SampleFormat::S32}, "alsa:hw:1,0", 1.0F, {}, {}},
         {"输出格式与源不同（32-bit 48000 Hz 2 ch）"}, {}},
        {"plain PulseAudio at the source's rate", {kCd, kCd, "pulse", 1.0F, plainPulseAt(44100, 16), {}}, {}, {}},
        {"plain PulseAudio resamples, no PipeWire drop-in",
         {kHiRes, kHiRes, "pulse", 1.0F, changed(plainPulseAt(96000, 32), [](auto& s) { s.sinkRate = 44100; }), {}},
         {"声音服务器把 96000 Hz 重采样为 44100 Hz"}, {}},
        {"plain PulseAudio mixes in 16 bits", {kHiRes, kHiRes, "pulse:usb", 1.0F, plainPulseAt(96000, 16), {}},
         {"声音服务器以 16 位混音，源为 24 位"}, {}},
        {"refused by the device", {{}, {}, "alsa:hw:0,0", 1.0F, {}, "format not supported"},
         {"没有送到设备：format not supported"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SignalPathVerdict verdict = judgeSignalPath(c.facts);
        EXPECT_EQ(verdict.reasons, c.reasons);
        EXPECT_EQ(verdict.bitPerfect, c.reasons.isEmpty());
        EXPECT_EQ(verdict.advice, c.advice);
        EXPECT_EQ(verdict.dropIn.isEmpty(), !c.dropIn);
        // Only the case where PipeWire's allowed rates exclude the source's rate carries the
        // drop-in. It must be the same text pipeWireRatesDropIn() returns, with a path under the
        // user's PipeWire config directory.
        if (c.dropIn) {
            EXPECT_EQ(verdict.dropIn, pipeWireRatesDropIn());
            EXPECT_TRUE(verdict.dropInPath.startsWith(QStringLiteral("~/.config/pipewire/pipewire.conf.d/")));
        }
    }
}

TEST(SignalPathVerdict, TheDropInAllowsEveryCatalogueRate) {
    const QString dropIn = pipeWireRatesDropIn();
    EXPECT_TRUE(dropIn.contains(QStringLiteral("default.clock.allowed-rates = [ 44100 48000 88200 96000 176400 192000 ]")));
    EXPECT_TRUE(dropIn.startsWith(QStringLiteral("context.properties = {")));
}

}  // namespace
