/*
 * Turns the facts read about one playback into a verdict: each step that changes the samples adds
 * a translated reason, and bitPerfect is true exactly when no reason was added. A delivery failure
 * ends the judging at once with that single reason. Otherwise it checks the player's volume and
 * the sink's format against the source, and only for sinks whose name starts with "pulse" it adds
 * the sound server's checks. Advice is a single line, so a server check that sets it replaces the
 * volume advice given before.
 */
#include "SignalPathVerdict.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Rounds to the nearest whole percent, e.g. 0.456 gives 46.
int percent(float volume) {
    return int(std::lround(volume * 100));
}

void judgeServer(const SignalPathFacts& facts, SignalPathVerdict& verdict) {
    const ServerStreamFacts& server = facts.server;
    // Server facts that could not be read count as a reason, so a path through the server is never
    // called bit-perfect unseen.
    if (!server.known) {
        verdict.reasons << QCoreApplication::translate(
            "SignalPathVerdict", "声音服务器上找不到这路声音，无法确认它是否被处理");
        return;
    }
    const int rate = facts.source.sampleRate;
    // The stream rate and the sink rate are checked apart: the server can take the stream at the
    // source rate and still resample it for a sink at another rate.
    if (server.streamRate != rate)
        verdict.reasons << QCoreApplication::translate(
                               "SignalPathVerdict", "声音服务器以 %1 Hz 接收这路声音，源为 %2 Hz")
                               .arg(server.streamRate)
                               .arg(rate);
    if (server.sinkRate != rate) {
        verdict.reasons << QCoreApplication::translate("SignalPathVerdict",
                                                       "声音服务器把 %1 Hz 重采样为 %2 Hz")
                               .arg(rate)
                               .arg(server.sinkRate);
        // Another stream on the sink is named first, as it holds the sink at its rate; only
        // without one does PipeWire get the drop-in advice. A non-PipeWire server with no other
        // stream gets a reason but no advice.
        if (server.otherStreams > 0) {
            verdict.advice = QCoreApplication::translate(
                                 "SignalPathVerdict",
                                 "另有 %1 路声音在同一输出上以 %2 Hz 播放；停止它后再播放这首")
                                 .arg(server.otherStreams)
                                 .arg(server.sinkRate);
        } else if (server.pipeWire) {
            verdict.advice =
                QCoreApplication::translate(
                    "SignalPathVerdict",
                    "PipeWire 允许的采样率中没有 %1 Hz：把它加入 default.clock.allowed-rates")
                    .arg(rate);
            verdict.dropIn = pipeWireRatesDropIn();
            verdict.dropInPath =
                QStringLiteral("~/.config/pipewire/pipewire.conf.d/90-vesk-rates.conf");
        }
    }
    // e.g. a 24-bit source in 3-byte samples gives 24; a sink mixing in 16 bits then adds a
    // reason. A sinkBits of 0 means the bits were not read and is skipped.
    const int sourceBits = facts.source.bytesPerSample() * 8;
    if (server.sinkBits > 0 && server.sinkBits < sourceBits)
        verdict.reasons << QCoreApplication::translate("SignalPathVerdict",
                                                       "声音服务器以 %1 位混音，源为 %2 位")
                               .arg(server.sinkBits)
                               .arg(sourceBits);
    // Only volumes below unity count; exactly 1.0 leaves the samples untouched.
    if (server.streamVolume < 1.0F)
        verdict.reasons << QCoreApplication::translate("SignalPathVerdict",
                                                       "声音服务器中这路声音的音量为 %1%")
                               .arg(percent(server.streamVolume));
    if (server.sinkVolume < 1.0F)
        verdict.reasons << QCoreApplication::translate("SignalPathVerdict", "输出 %1 的音量为 %2%")
                               .arg(server.sinkName)
                               .arg(percent(server.sinkVolume));
}

}  // namespace

QString pipeWireRatesDropIn() {
    return QStringLiteral(
        "context.properties = {\n"
        "    default.clock.allowed-rates = [ 44100 48000 88200 96000 176400 192000 ]\n"
        "}\n");
}

SignalPathVerdict judgeSignalPath(const SignalPathFacts& facts) {
    SignalPathVerdict verdict;
    if (!facts.failure.isEmpty()) {
        verdict.reasons << QCoreApplication::translate("SignalPathVerdict", "没有送到设备：%1")
                               .arg(facts.failure);
        return verdict;
    }
    if (facts.volume < 1.0F) {
        verdict.reasons << QCoreApplication::translate("SignalPathVerdict",
                                                       "播放器音量为 %1%，采样值被缩放")
                               .arg(percent(facts.volume));
        verdict.advice = QCoreApplication::translate(
            "SignalPathVerdict", "打开“固定音量（比特完美）”，在功放或 DAC 上调节音量");
    }
    if (facts.output.sampleRate != facts.source.sampleRate ||
        facts.output.channels != facts.source.channels)
        verdict.reasons << QCoreApplication::translate("SignalPathVerdict",
                                                       "输出格式与源不同（%1）")
                               .arg(facts.output.describe());
    // The prefix covers both "pulse" and "pulse:SINK"; ALSA and capture sinks skip the server
    // checks.
    if (facts.sinkName.startsWith(QStringLiteral("pulse"))) judgeServer(facts, verdict);
    verdict.bitPerfect = verdict.reasons.isEmpty();
    return verdict;
}
