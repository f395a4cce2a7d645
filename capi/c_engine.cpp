// The engine's C entry: a handle over an IMediaGraph and its callback bridge.
#include <new>

#include "callback_bridge.h"
#include "callback_source.h"
#include "torvane_media_graph.h"
#include "torvane_media_graph_c.h"

struct tmg_engine {
    explicit tmg_engine(const tmg_callbacks& callbacks) : bridge(callbacks) {}
    CallbackBridge bridge;  // outlives the graph, which calls it
    IMediaGraph* graph = nullptr;
};

namespace {

constexpr tmg_callbacks kNoCallbacks{};

// A transport command: only with media open or opening to act on.
template <typename Command>
int32_t Transport(tmg_engine* engine, Command command) {
    if (!engine) return TMG_BAD_ARGUMENT;
    if (!engine->bridge.HasMedia()) return TMG_WRONG_STATE;
    return command(engine->graph);
}

// Posts an open; the bridge counts it as opening from before it can be
// carried out.
template <typename Post>
int32_t Open(tmg_engine* engine, Post post) {
    engine->bridge.OpenQueued();
    const int32_t result = post(engine->graph);
    if (result < 0) engine->bridge.OpenNotQueued();
    return result;
}

// The volume, or -1 while no sound is open: the engine leaves it unwritten
// then.
int ReadVolume(tmg_engine* engine) {
    int volume = -1;
    engine->graph->GetVolume(&volume);
    return volume;
}

}  // namespace

extern "C" {

int32_t tmg_create(const tmg_callbacks* callbacks, tmg_engine** engine) {
    if (!engine) return TMG_BAD_ARGUMENT;
    *engine = nullptr;
    tmg_engine* made = new (std::nothrow) tmg_engine(callbacks ? *callbacks : kNoCallbacks);
    if (!made) return TMG_NO_MEMORY;
    made->graph = CreateMediaGraph();
    if (!made->graph) {
        delete made;
        return TMG_NO_MEMORY;
    }
    made->bridge.Watch(made->graph);
    made->graph->Init(&made->bridge);
    *engine = made;
    return TMG_OK;
}

int32_t tmg_release(tmg_engine* engine) {
    if (!engine) return TMG_OK;
    if (InsideCallback()) return TMG_WRONG_STATE;
    engine->graph->Release();
    delete engine;
    return TMG_OK;
}

int32_t tmg_open_file(tmg_engine* engine, const char* path) {
    if (!engine) return TMG_BAD_ARGUMENT;
    if (!path) return TMG_OPEN_FILE_NO_PATH;
    return Open(engine, [path](IMediaGraph* graph) { return graph->OpenFile(path); });
}

int32_t tmg_open_source(tmg_engine* engine, const tmg_source* source, void* user) {
    if (!engine || !CallbackSource::Usable(source)) return TMG_BAD_ARGUMENT;
    CallbackSource* held = new (std::nothrow) CallbackSource(*source, user);
    if (!held) return TMG_NO_MEMORY;
    const int32_t result =
        Open(engine, [engine, held](IMediaGraph* graph) { return graph->OpenSource(held, &engine->bridge); });
    // Not queued: still the host's, so not given back through its release.
    if (result < 0) delete held;
    return result;
}

int32_t tmg_play(tmg_engine* engine) {
    return Transport(engine, [](IMediaGraph* graph) { return graph->Play(); });
}

int32_t tmg_pause(tmg_engine* engine) {
    return Transport(engine, [](IMediaGraph* graph) { return graph->Pause(); });
}

int32_t tmg_stop(tmg_engine* engine) {
    return Transport(engine, [](IMediaGraph* graph) { return graph->Stop(); });
}

int32_t tmg_seek(tmg_engine* engine, double seconds) {
    return Transport(engine, [seconds](IMediaGraph* graph) { return graph->Seek(seconds); });
}

int32_t tmg_close(tmg_engine* engine, int32_t cookie) {
    if (!engine) return TMG_BAD_ARGUMENT;
    engine->graph->Close(cookie);
    return TMG_OK;
}

int32_t tmg_set_volume(tmg_engine* engine, int32_t volume, int32_t mute) {
    if (!engine || volume < 0 || volume > 100) return TMG_BAD_ARGUMENT;
    // Without sound playing the engine would drop the volume unsaid.
    if (ReadVolume(engine) < 0) return TMG_WRONG_STATE;
    bool muted = mute != 0;
    engine->graph->SetVolume(volume, &muted);
    return TMG_OK;
}

int32_t tmg_get_volume(tmg_engine* engine, int32_t* volume) {
    if (!engine || !volume) return TMG_BAD_ARGUMENT;
    const int read = ReadVolume(engine);
    if (read < 0) return TMG_WRONG_STATE;
    *volume = read;
    return TMG_OK;
}

int32_t tmg_get_state(tmg_engine* engine, int32_t* state) {
    if (!engine || !state) return TMG_BAD_ARGUMENT;
    *state = engine->graph->GetState();
    return TMG_OK;
}

int32_t tmg_get_times(tmg_engine* engine, double* position, double* duration) {
    if (!engine || !position || !duration) return TMG_BAD_ARGUMENT;
    engine->graph->GetTimes(position, duration);
    return TMG_OK;
}

}  // extern "C"
