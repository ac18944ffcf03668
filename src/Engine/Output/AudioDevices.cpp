/*
 * Builds the list of outputs a user can pick. The sound server's own entry comes first, then each
 * sink the server reports, then every ALSA playback device found by walking the sound cards.
 * PulseQuery sends two introspection requests over one PulseConnection: one for the server info,
 * which names the default sink, and one for the sink list. Each callback writes into a small
 * struct on the stack and raises its done flag, and the connection's loop runs until both flags
 * are set. The default sink's name arrives apart from the list, so isDefault can be marked only
 * after both answers are in.
 */
#include "AudioDevices.h"

#include <alsa/asoundlib.h>

#include "PulseConnection.h"

namespace {

// The server's sinks and which is its default.
class PulseQuery {
public:
    // Answers an empty list when the connect fails, or when either answer does not arrive before
    // runUntil gives up.
    std::vector<AudioDevice> sinks() {
        std::vector<AudioDevice> found;
        if (!m_connection.connect()) return found;
        QString defaultSink;
        bool serverDone = false;
        // The callbacks are captureless lambdas passed as C function pointers, so their results
        // travel through this struct given as the user-data pointer. The loop dispatches them only
        // inside runUntil below, while this frame still exists.
        struct ServerAnswer {
            QString* name;
            bool* done;
        } server{&defaultSink, &serverDone};
        // Unreferencing the operation at once drops only the handle held here; the request still
        // completes and its callback still runs.
        pa_operation_unref(pa_context_get_server_info(
            m_connection.context(),
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* answer = static_cast<ServerAnswer*>(data);
                // When the server names no default sink, defaultSink stays empty, but done is set
                // either way so the wait can end.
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
            m_connection.context(),
            [](pa_context*, const pa_sink_info* info, int last, void* data) {
                auto* answer = static_cast<ListAnswer*>(data);
                // The list callback runs once per sink, then a final time with last nonzero or
                // with no info; that final call ends the wait.
                if (last != 0 || info == nullptr) {
                    *answer->done = true;
                    return;
                }
                AudioDevice device;
                device.choice = QStringLiteral("pulse:") + QString::fromUtf8(info->name);
                device.description = QString::fromUtf8(info->description);
                answer->sinks->push_back(device);
            },
            &list));
        // Both answers must arrive. On a timeout or a loop failure no sinks are returned, even
        // those already collected.
        if (!m_connection.runUntil([&] { return serverDone && listDone; })) return {};
        // With no default reported, each choice is compared against "pulse:" alone.
        for (AudioDevice& device : found)
            device.isDefault = device.choice == QStringLiteral("pulse:") + defaultSink;
        return found;
    }

private:
    PulseConnection m_connection;
};

// Appends one entry per card and PCM device that has a playback stream. A card whose control
// interface cannot be opened is skipped.
void addAlsaDevices(std::vector<AudioDevice>& devices) {
    int card = -1;
    // snd_card_next starts from -1 and sets -1 after the last card, which ends the loop; an error
    // also ends it.
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* control = nullptr;
        if (snd_ctl_open(&control, QStringLiteral("hw:%1").arg(card).toLatin1().constData(), 0) < 0)
            continue;
        snd_ctl_card_info_t* cardInfo = nullptr;
        snd_ctl_card_info_alloca(&cardInfo);
        // Falls back to "card N" when the card's info cannot be read.
        const QString cardName = snd_ctl_card_info(control, cardInfo) == 0
                                     ? QString::fromUtf8(snd_ctl_card_info_get_name(cardInfo))
                                     : QStringLiteral("card %1").arg(card);
        int device = -1;
        // Devices within a card use the same convention: start at -1, and -1 after the last.
        while (snd_ctl_pcm_next_device(control, &device) == 0 && device >= 0) {
            snd_pcm_info_t* pcmInfo = nullptr;
            snd_pcm_info_alloca(&pcmInfo);
            snd_pcm_info_set_device(pcmInfo, unsigned(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
            if (snd_ctl_pcm_info(control, pcmInfo) < 0) continue;  // no playback here
            AudioDevice entry;
            entry.choice = QStringLiteral("alsa:hw:%1,%2").arg(card).arg(device);
            // The two-argument arg fills %1 and %2, then the next two calls fill %3 and %4. For
            // card 1, device 3 the text ends in "(hw:1,3)".
            entry.description = QStringLiteral("%1 – %2 (hw:%3,%4)")
                                    .arg(cardName, QString::fromUtf8(snd_pcm_info_get_name(pcmInfo)))
                                    .arg(card)
                                    .arg(device);
            devices.push_back(entry);
        }
        // The control handle is closed only after all of this card's devices have been asked.
        snd_ctl_close(control);
    }
}

}  // namespace

// The server entry is always listed first, even when no server answers and no sinks follow it.
std::vector<AudioDevice> listAudioDevices() {
    std::vector<AudioDevice> devices;
    AudioDevice server;
    server.choice = QStringLiteral("pulse");
    server.description = QStringLiteral("PulseAudio");
    std::vector<AudioDevice> sinks = PulseQuery().sinks();
    devices.push_back(server);
    devices.insert(devices.end(), sinks.begin(), sinks.end());
    addAlsaDevices(devices);
    return devices;
}
