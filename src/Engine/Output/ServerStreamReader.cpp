/*
 * Reads, for this process's own playback stream, what the sound server runs it at, over a fresh
 * PulseAudio connection opened and dropped on each call. The list of sink inputs comes first; our
 * entry is the one whose process-id property matches getpid(). Other uncorked inputs on the same
 * sink are counted against it. The sink's info and the server's info are then requested together
 * and awaited in one wait. ServerStreamFacts gets known set only when both answers arrived and the
 * sink was found.
 */
#include "ServerStreamReader.h"

#include <unistd.h>

#include <vector>

#include "PulseConnection.h"

namespace {

// One sink input as read from the server; the defaults stand for an input not yet filled, with
// unity volume.
struct StreamEntry {
    std::uint32_t sink = PA_INVALID_INDEX;
    bool ours = false;
    bool corked = false;
    int rate = 0;
    float volume = 1.0F;
};

// Takes the loudest channel relative to the server's normal volume, so a sink at normal on any
// channel reads as 1.0 and one at half of normal reads as 0.5.
float volumeOf(const pa_cvolume& volume) {
    return float(pa_cvolume_max(&volume)) / float(PA_VOLUME_NORM);
}

std::vector<StreamEntry> readStreams(PulseConnection& connection) {
    struct Answer {
        std::vector<StreamEntry> streams;
        bool done = false;
    } answer;
    pa_operation_unref(pa_context_get_sink_input_info_list(
        connection.context(),
        [](pa_context*, const pa_sink_input_info* info, int last, void* data) {
            auto* answer = static_cast<Answer*>(data);
            // The callback runs once per sink input and once more to end the list (or with no info
            // on error); either way the wait below is released.
            if (last != 0 || info == nullptr) {
                answer->done = true;
                return;
            }
            const char* process = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            StreamEntry entry;
            entry.sink = info->sink;
            // The property is text, so our pid is compared as its decimal string.
            entry.ours = process != nullptr && QByteArray(process) == QByteArray::number(getpid());
            entry.corked = info->corked != 0;
            entry.rate = int(info->sample_spec.rate);
            entry.volume = volumeOf(info->volume);
            answer->streams.push_back(entry);
        },
        &answer));
    // When the wait fails the list comes back empty, so readServerStream finds no stream of ours
    // and leaves facts unknown.
    if (!connection.runUntil([&] { return answer.done; })) return {};
    return answer.streams;
}

}  // namespace

ServerStreamFacts readServerStream() {
    ServerStreamFacts facts;
    PulseConnection connection;
    if (!connection.connect()) return facts;
    const std::vector<StreamEntry> streams = readStreams(connection);
    const StreamEntry* ours = nullptr;
    for (const StreamEntry& entry : streams)
        if (entry.ours) ours = &entry;  // the newest when a closing one lingers
    if (ours == nullptr) return facts;
    for (const StreamEntry& entry : streams)
        if (&entry != ours && entry.sink == ours->sink && !entry.corked) ++facts.otherStreams;
    facts.streamRate = ours->rate;
    facts.streamVolume = ours->volume;
    struct SinkAnswer {
        ServerStreamFacts* facts;
        bool found = false;
        bool done = false;
    } sink{&facts};
    // Both requests are sent before any wait, so the server answers them in one round of runUntil.
    pa_operation_unref(pa_context_get_sink_info_by_index(
        connection.context(), ours->sink,
        [](pa_context*, const pa_sink_info* info, int last, void* data) {
            auto* answer = static_cast<SinkAnswer*>(data);
            if (last != 0 || info == nullptr) {
                answer->done = true;
                return;
            }
            answer->found = true;
            answer->facts->sinkName = QString::fromUtf8(info->name);
            answer->facts->sinkRate = int(info->sample_spec.rate);
            answer->facts->sinkBits = pulseFormatBits(info->sample_spec.format);
            answer->facts->sinkVolume = volumeOf(info->volume);
        },
        &sink));
    struct ServerAnswer {
        bool pipeWire = false;
        bool done = false;
    } server;
    pa_operation_unref(pa_context_get_server_info(
        connection.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* answer = static_cast<ServerAnswer*>(data);
            // pipewire-pulse names itself "PulseAudio (on PipeWire 0.3.65)".
            answer->pipeWire = info != nullptr && info->server_name != nullptr &&
                               QByteArray(info->server_name).contains("PipeWire");
            answer->done = true;
        },
        &server));
    // On a failed wait or a missing sink, the rates, volume and count already filled stay in
    // facts, but known remains false.
    if (!connection.runUntil([&] { return sink.done && server.done; }) || !sink.found) return facts;
    facts.pipeWire = server.pipeWire;
    facts.known = true;
    return facts;
}
