#include "SignalPathVerdict.h"

SignalPathVerdict judgeSignalPath(const SignalPathFacts& facts) {
    SignalPathVerdict verdict;
    if (!facts.failure.isEmpty()) {
        verdict.reasons << QStringLiteral("没有送到设备：%1").arg(facts.failure);
        return verdict;
    }
    if (facts.volume < 1.0F)
        verdict.reasons << QStringLiteral("音量低于 100%，采样值被缩放");
    if (facts.output.sampleRate != facts.source.sampleRate ||
        facts.output.channels != facts.source.channels)
        verdict.reasons << QStringLiteral("输出格式与源不同（%1）").arg(facts.output.describe());
    const bool throughServer = facts.sinkName.startsWith(QStringLiteral("pulse"));
    if (throughServer && facts.serverRate > 0 && facts.serverRate != facts.source.sampleRate)
        verdict.reasons << QStringLiteral("声音服务器把 %1 Hz 重采样为 %2 Hz")
                               .arg(facts.source.sampleRate)
                               .arg(facts.serverRate);
    const int sourceBits = facts.source.bytesPerSample() * 8;
    if (throughServer && facts.serverBits > 0 && facts.serverBits < sourceBits)
        verdict.reasons << QStringLiteral("声音服务器以 %1 位混音，源为 %2 位")
                               .arg(facts.serverBits)
                               .arg(sourceBits);
    verdict.bitPerfect = verdict.reasons.isEmpty();
    return verdict;
}
