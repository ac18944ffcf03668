/*
 * Plays interleaved PCM through an ALSA device. open negotiates hardware parameters for the wanted
 * format and returns the format actually set. write blocks until every frame is queued. close
 * releases the handle, after which write returns false and the other calls do nothing. open closes
 * any earlier handle first, and every refusal closes the half-opened one, so m_pcm is null after a
 * failure.
 */
#include "AlsaSink.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace {

snd_pcm_format_t alsaFormat(SampleFormat format) {
    switch (format) {
        case SampleFormat::S16:
            return SND_PCM_FORMAT_S16_LE;
        case SampleFormat::S24In3:
            return SND_PCM_FORMAT_S24_3LE;
        case SampleFormat::S32:
            return SND_PCM_FORMAT_S32_LE;
    }
    // This keeps a return on every path after the switch.
    return SND_PCM_FORMAT_S16_LE;
}

QString problem(const QString& what, int code) {
    return QStringLiteral("%1: %2").arg(what, QString::fromUtf8(snd_strerror(code)));
}

}  // namespace

AlsaSink::AlsaSink(QString device) : m_device(std::move(device)) {}

AlsaSink::~AlsaSink() {
    close();
}

std::optional<AudioFormat> AlsaSink::open(const AudioFormat& wanted, QString* error) {
    close();
    auto refuse = [&](const QString& message) -> std::optional<AudioFormat> {
        if (error != nullptr) *error = message;
        close();
        return std::nullopt;
    };
    // Mode 0 opens the device in blocking mode, so snd_pcm_writei waits for room in the device
    // buffer.
    int code = snd_pcm_open(&m_pcm, m_device.toUtf8().constData(), SND_PCM_STREAM_PLAYBACK, 0);
    if (code == -EBUSY)
        return refuse(
            QStringLiteral("ALSA device %1 is busy: another program is using it").arg(m_device));
    if (code < 0)
        return refuse(problem(QStringLiteral("cannot open ALSA device %1").arg(m_device), code));

    // 24-bit sources go out packed if the device takes that, else in 32-bit containers (still
    // unchanged).
    AudioFormat format = wanted;
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    snd_pcm_hw_params_any(m_pcm, params);
    snd_pcm_hw_params_set_access(m_pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
    // With ALSA resampling off, a device without the exact rate refuses it below instead of
    // converting.
    snd_pcm_hw_params_set_rate_resample(m_pcm, params, 0);
    // Only packed 24-bit falls back to another format. An S16 or S32 the device cannot take fails
    // at set_format, and the message names the wanted format.
    if (snd_pcm_hw_params_test_format(m_pcm, params, alsaFormat(format.sampleFormat)) < 0 &&
        format.sampleFormat == SampleFormat::S24In3)
        format.sampleFormat = SampleFormat::S32;
    if ((code = snd_pcm_hw_params_set_format(m_pcm, params, alsaFormat(format.sampleFormat))) < 0)
        return refuse(
            problem(QStringLiteral("%1 does not take %2").arg(m_device, wanted.describe()), code));
    if ((code = snd_pcm_hw_params_set_channels(m_pcm, params, unsigned(format.channels))) < 0)
        return refuse(problem(
            QStringLiteral("%1 does not take %2 channels").arg(m_device).arg(format.channels),
            code));
    if ((code = snd_pcm_hw_params_set_rate(m_pcm, params, unsigned(format.sampleRate), 0)) < 0)
        return refuse(problem(
            QStringLiteral("%1 does not take %2 Hz").arg(m_device).arg(format.sampleRate), code));
    // This is only a request: at 44100 Hz it asks for 8820 frames, and set_buffer_size_near writes
    // the size it settles on back into bufferFrames.
    snd_pcm_uframes_t bufferFrames = snd_pcm_uframes_t(format.sampleRate / 5);  // 200 ms
    snd_pcm_hw_params_set_buffer_size_near(m_pcm, params, &bufferFrames);
    if ((code = snd_pcm_hw_params(m_pcm, params)) < 0)
        return refuse(problem(QStringLiteral("cannot set up %1").arg(m_device), code));
    // write advances through its input by bytesPerFrame of the format stored here.
    m_format = format;
    return format;
}

bool AlsaSink::write(const std::uint8_t* data, std::int64_t frames) {
    while (frames > 0 && m_pcm != nullptr) {
        snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, data, snd_pcm_uframes_t(frames));
        // recover, with messages silenced, handles an underrun or a suspend. When it succeeds it
        // returns 0, so the loop tries the same frames again.
        if (written < 0) written = snd_pcm_recover(m_pcm, int(written), 1);
        if (written < 0) return false;
        // Example: with bytesPerFrame 4, a partial write of 100 frames moves data on 400 bytes and
        // leaves the rest for the next pass.
        data += written * m_format.bytesPerFrame();
        frames -= written;
    }
    return m_pcm != nullptr;
}

void AlsaSink::pause(bool paused) {
    // If unpausing fails, for example on a device without pause support, prepare lets writes start
    // again. A failed pause is left as it is.
    if (m_pcm != nullptr && snd_pcm_pause(m_pcm, paused ? 1 : 0) < 0 && !paused)
        snd_pcm_prepare(m_pcm);
}

std::int64_t AlsaSink::latencyFrames() const {
    snd_pcm_sframes_t delay = 0;
    // This gives 0 when closed, or when ALSA cannot report a delay.
    return m_pcm != nullptr && snd_pcm_delay(m_pcm, &delay) == 0 ? std::int64_t(delay) : 0;
}

void AlsaSink::drain() {
    if (m_pcm != nullptr) snd_pcm_drain(m_pcm);
}

void AlsaSink::discard() {
    if (m_pcm == nullptr) return;
    // drop discards the queued frames, and prepare readies the device so the next write can start.
    snd_pcm_drop(m_pcm);
    snd_pcm_prepare(m_pcm);
}

void AlsaSink::close() {
    if (m_pcm != nullptr) snd_pcm_close(m_pcm);
    m_pcm = nullptr;
}

QString AlsaSink::name() const {
    return QStringLiteral("alsa:") + m_device;
}
