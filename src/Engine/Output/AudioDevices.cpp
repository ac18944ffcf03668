#include "AudioDevices.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>

namespace {

int bitsOf(pa_sample_format_t format) {
    switch (format) {
        case PA_SAMPLE_U8:
        case PA_SAMPLE_ALAW:
        case PA_SAMPLE_ULAW:
            return 8;
        case PA_SAMPLE_S16LE:
        case PA_SAMPLE_S16BE:
            return 16;
        case PA_SAMPLE_S24LE:
        case PA_SAMPLE_S24BE:
        case PA_SAMPLE_S24_32LE:
        case PA_SAMPLE_S24_32BE:
            return 24;
        case PA_SAMPLE_FLOAT32LE:
        case PA_SAMPLE_FLOAT32BE:
            return 24;  // a float's mantissa carries 24 bits exactly
        case PA_SAMPLE_S32LE:
        case PA_SAMPLE_S32BE:
            return 32;
        default:
            return 0;
    }
}

// One conversation with the sound server on a private main loop.
class PulseQuery {
public:
    PulseQuery() : m_loop(pa_mainloop_new()) {
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "vesk-devices");
    }
    ~PulseQuery() {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }
    PulseQuery(const PulseQuery&) = delete;
    PulseQuery& operator=(const PulseQuery&) = delete;

    std::vector<AudioDevice> sinks() {
        std::vector<AudioDevice> found;
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return found;
        if (!runUntil([this] {
                const pa_context_state_t state = pa_context_get_state(m_context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            }) ||
            pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return found;
        QString defaultSink;
        bool serverDone = false;
        struct ServerAnswer {
            QString* name;
            bool* done;
        } server{&defaultSink, &serverDone};
        pa_operation_unref(pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* answer = static_cast<ServerAnswer*>(data);
                if (info != nullptr && info->default_sink_name != nullptr)
                    *answer->name = QString::fromUtf8(info->default_sink_name);
                *answer->done = true;
            },
            &server));
        bool listDone = false;
        struct ListAnswer {
            std::vector<AudioDevice>* sinks;
            bool* done;
        } list{&found, &listDone};
        pa_operation_unref(pa_context_get_sink_info_list(
            m_context,
            [](pa_context*, const pa_sink_info* info, int last, void* data) {
                auto* answer = static_cast<ListAnswer*>(data);
                if (last != 0 || info == nullptr) {
                    *answer->done = true;
                    return;
                }
                AudioDevice device;
                device.choice = QStringLiteral("pulse:") + QString::fromUtf8(info->name);
                device.description = QString::fromUtf8(info->description);
                device.serverRate = int(info->sample_spec.rate);
                device.serverBits = bitsOf(info->sample_spec.format);
                answer->sinks->push_back(device);
            },
            &list));
        if (!runUntil([&] { return serverDone && listDone; })) return {};
        for (AudioDevice& device : found)
            device.isDefault = device.choice == QStringLiteral("pulse:") + defaultSink;
        return found;
    }

private:
    template <typename Done>
    bool runUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (pa_mainloop_prepare(m_loop, 50'000) < 0 || pa_mainloop_poll(m_loop) < 0 ||
                pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    pa_mainloop* m_loop;
    pa_context* m_context;
};

void addAlsaDevices(std::vector<AudioDevice>& devices) {
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* control = nullptr;
        if (snd_ctl_open(&control, QStringLiteral("hw:%1").arg(card).toLatin1().constData(), 0) < 0)
            continue;
        snd_ctl_card_info_t* cardInfo = nullptr;
        snd_ctl_card_info_alloca(&cardInfo);
        const QString cardName = snd_ctl_card_info(control, cardInfo) == 0
                                     ? QString::fromUtf8(snd_ctl_card_info_get_name(cardInfo))
                                     : QStringLiteral("card %1").arg(card);
        int device = -1;
        while (snd_ctl_pcm_next_device(control, &device) == 0 && device >= 0) {
            snd_pcm_info_t* pcmInfo = nullptr;
            snd_pcm_info_alloca(&pcmInfo);
            snd_pcm_info_set_device(pcmInfo, unsigned(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
            if (snd_ctl_pcm_info(control, pcmInfo) < 0) continue;  // no playback here
            AudioDevice entry;
            entry.choice = QStringLiteral("alsa:hw:%1,%2").arg(card).arg(device);
            entry.description = QStringLiteral("%1 – %2 (hw:%3,%4)")
                                    .arg(cardName, QString::fromUtf8(snd_pcm_info_get_name(pcmInfo)))
                                    .arg(card)
                                    .arg(device);
            devices.push_back(entry);
        }
        snd_ctl_close(control);
    }
}

}  // namespace

std::vector<AudioDevice> listAudioDevices() {
    std::vector<AudioDevice> devices;
    AudioDevice server;
    server.choice = QStringLiteral("pulse");
    server.description = QStringLiteral("PulseAudio");
    std::vector<AudioDevice> sinks = PulseQuery().sinks();
    for (const AudioDevice& sink : sinks) {
        if (!sink.isDefault) continue;
        server.serverRate = sink.serverRate;
        server.serverBits = sink.serverBits;
    }
    devices.push_back(server);
    devices.insert(devices.end(), sinks.begin(), sinks.end());
    addAlsaDevices(devices);
    return devices;
}
