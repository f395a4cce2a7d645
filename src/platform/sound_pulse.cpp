// The sound device over a PulseAudio server (PipeWire answers as one too),
// on libpulse's threaded main loop. The server asks for sound in the loop's
// thread, which takes it from the looping buffer; the play cursor comes
// from the stream's own clock (pa_stream_get_time, interpolated between the
// server's timing updates), so it follows what the server plays.
//
// A server can stop answering while its socket still takes connections (a
// stopped or hung process): no wait on it lasts longer than kAnswerTimeout,
// a restore waits on it not at all (it looks again at the next try), and a
// server that is there but silent counts as a lost device, not as no server.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/sound_backends.h"
#include "platform/sound_loop_buffer.h"

namespace platform {

namespace {

constexpr const char* kClientName = "Torvane MediaGraph";
// The longest a connection or a stream is waited for; a local server
// answers in milliseconds.
constexpr pa_usec_t kAnswerTimeout = 1500 * PA_USEC_PER_MSEC;
// A playing stream the server has not asked for sound this long is frozen:
// it asks every few milliseconds while it plays.
constexpr pa_usec_t kSilenceLimit = 1000 * PA_USEC_PER_MSEC;
// What the server holds ahead of the sound heard: enough to ride out a busy
// moment, and at most a quarter of the buffer, so the bytes taken never
// reach those the caller has not refilled yet.
constexpr pa_usec_t kTargetLatency = 40 * PA_USEC_PER_MSEC;

// How a connection stands.
enum class Answer {
    kReady,
    kPending,
    // Refused or failed.
    kNone,
};

// One connection: a threaded main loop and a context on it. Nothing is
// spawned; connecting goes on in the loop's thread while nobody waits.
class PulseConnection {
public:
    ~PulseConnection() { Close(); }

    // False when no connection could even be tried.
    bool Start() {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) return false;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), kClientName);
        if (!m_context) return false;
        pa_context_set_state_callback(m_context, &PulseConnection::Signal, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        if (pa_threaded_mainloop_start(m_loop) < 0) return false;
        m_started = true;
        m_deadline = pa_rtclock_now() + kAnswerTimeout;
        return true;
    }

    // Where the connection stands; with wait, once it is ready or failed, or
    // when its time to answer is up.
    Answer Await(bool wait) {
        if (!m_started) return Answer::kNone;
        Lock();
        if (wait)
            WaitUntil(m_deadline, [this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY || !Good(); });
        const pa_context_state_t state = pa_context_get_state(m_context);
        Unlock();
        if (state == PA_CONTEXT_READY) return Answer::kReady;
        return PA_CONTEXT_IS_GOOD(state) ? Answer::kPending : Answer::kNone;
    }

    // A server took the connection on its socket (it may not have answered).
    bool Reached() {
        Lock();
        const pa_context_state_t state = pa_context_get_state(m_context);
        Unlock();
        return state != PA_CONTEXT_UNCONNECTED && state != PA_CONTEXT_CONNECTING && PA_CONTEXT_IS_GOOD(state);
    }

    void Close() {
        if (m_context) {
            if (m_started) Lock();
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
            if (m_started) Unlock();
        }
        if (m_started) pa_threaded_mainloop_stop(m_loop);
        m_started = false;
        if (m_loop) pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }

    // Under the lock: waits until done() holds or deadline (pa_rtclock) has
    // passed; whether done() holds.
    template <typename Done>
    bool WaitUntil(pa_usec_t deadline, Done done) {
        struct Timer {
            pa_threaded_mainloop* loop;
            bool up = false;
        } timer{m_loop};
        auto ring = [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto* t = static_cast<Timer*>(self);
            t->up = true;
            pa_threaded_mainloop_signal(t->loop, 0);
        };
        if (done() || pa_rtclock_now() >= deadline) return done();
        pa_time_event* event = pa_context_rttime_new(m_context, deadline, ring, &timer);
        if (!event) return done();
        while (!done() && !timer.up) pa_threaded_mainloop_wait(m_loop);
        pa_threaded_mainloop_get_api(m_loop)->time_free(event);
        return done();
    }

    void Lock() { pa_threaded_mainloop_lock(m_loop); }
    void Unlock() { pa_threaded_mainloop_unlock(m_loop); }
    // Under the lock.
    bool Good() { return m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); }
    pa_context* context() { return m_context; }

    // State callbacks wake the thread waiting in WaitUntil.
    static void Signal(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseConnection*>(self)->m_loop, 0);
    }
    static void SignalStream(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseConnection*>(self)->m_loop, 0);
    }

private:
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_started = false;
    pa_usec_t m_deadline = 0;
};

// A new connection under way; null when none could be tried.
std::unique_ptr<PulseConnection> StartConnection() {
    std::unique_ptr<PulseConnection> connection(new (std::nothrow) PulseConnection);
    if (!connection || !connection->Start()) return nullptr;
    return connection;
}

class PulseSoundDevice final : public SoundDeviceBase {
public:
    explicit PulseSoundDevice(std::unique_ptr<PulseConnection> probe) : m_spare(std::move(probe)) {}
    int32_t CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) override;
    // The connection SoundCreate made, for the first buffer to go on with
    // (the server need not be asked twice); null after that.
    std::unique_ptr<PulseConnection> TakeSpare() {
        std::lock_guard<std::mutex> hold(m_spareMutex);
        return std::move(m_spare);
    }

private:
    std::mutex m_spareMutex;
    std::unique_ptr<PulseConnection> m_spare;
};

class PulseSoundBuffer final : public LoopBuffer {
public:
    PulseSoundBuffer(PulseSoundDevice* device, const SoundPcmFormat& format, uint32_t size)
        : LoopBuffer(device, format, size), m_device(device) {}
    ~PulseSoundBuffer() override { CloseOutput(); }

private:
    // The first open (the buffer's creation) waits for the server, at most
    // kAnswerTimeout for the connection and as long for the stream; a server
    // that is there but silent by then gives a buffer lost from the start.
    // A restore looks at how the connection and stream under way stand and
    // goes on from there, without waiting; a server that refused starts a
    // new connection at the next restore.
    bool OpenOutput() override {
        std::lock_guard<std::mutex> hold(m_outputMutex);
        const bool first = !m_tried;
        m_tried = true;
        if (!m_connection && first) m_connection = m_device->TakeSpare();
        if (!m_connection) m_connection = StartConnection();
        if (!m_connection) return false;
        switch (m_connection->Await(first)) {
            case Answer::kNone:
                CloseLocked();
                return false;
            case Answer::kPending:
                return first;
            case Answer::kReady:
                break;
        }
        if (!m_stream && !CreateStream()) {
            CloseLocked();
            return false;
        }
        m_connection->Lock();
        if (first) m_connection->WaitUntil(m_streamDeadline, [this] { return !StreamCreating(); });
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY) {
            m_askedAt = pa_rtclock_now();
            m_ready = true;
        }
        m_connection->Unlock();
        if (m_ready) return true;
        if (state == PA_STREAM_CREATING) return first;
        CloseLocked();
        return false;
    }

    bool CreateStream() {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, m_format.nSamplesPerSec, static_cast<uint8_t>(m_format.nChannels)};
        const auto target = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatency, &spec));
        const uint32_t tlength = std::max<uint32_t>(std::min(target, m_size / 4) / m_format.nBlockAlign, 1) *
                                 m_format.nBlockAlign;
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = tlength;
        attr.minreq = std::max<uint32_t>(tlength / 4 / m_format.nBlockAlign, 1) * m_format.nBlockAlign;
        // The server's own prebuffer (tlength): a smaller one stalled the
        // stream on a null sink after its first requests.
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        m_connection->Lock();
        m_written = 0;
        m_heard = 0;
        m_corked = false;
        m_stream = pa_stream_new(m_connection->context(), "playback", &spec, nullptr);
        bool connected = false;
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, &PulseConnection::SignalStream, m_connection.get());
            pa_stream_set_write_callback(m_stream, &PulseSoundBuffer::Write, this);
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                              PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
            connected = pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
            m_streamDeadline = pa_rtclock_now() + kAnswerTimeout;
        }
        m_connection->Unlock();
        return connected;
    }

    // Under the loop's lock.
    bool StreamCreating() { return m_connection->Good() && pa_stream_get_state(m_stream) == PA_STREAM_CREATING; }

    void CloseOutput() override {
        std::lock_guard<std::mutex> hold(m_outputMutex);
        CloseLocked();
    }

    void CloseLocked() {
        if (m_connection && m_stream) {
            m_connection->Lock();
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            DropRecount();
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_connection->Unlock();
        }
        m_stream = nullptr;
        m_ready = false;
        m_connection.reset();
    }

    // The server went away, refused the stream, or has stopped asking for
    // sound while it plays (a server that hangs); a stream not opened yet
    // is gone too.
    bool OutputGone() override {
        std::lock_guard<std::mutex> hold(m_outputMutex);
        if (!m_ready) return true;
        m_connection->Lock();
        const bool silent = !m_corked && pa_rtclock_now() - m_askedAt > kSilenceLimit;
        const bool gone = silent || !m_connection->Good() || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
        m_connection->Unlock();
        return gone;
    }

    // Take runs in the loop's thread under the loop's lock.
    void WaitOutTake() override {
        std::lock_guard<std::mutex> hold(m_outputMutex);
        if (!m_connection) return;
        m_connection->Lock();
        m_connection->Unlock();
    }

    // Bytes written to the server less the bytes it has played, by the
    // stream's clock: what is on its way, silence written before a Play
    // included, so the first byte played is heard after that silence. When
    // the clock cannot be read (the server died), what was last heard
    // stands: the cursor stays where it was known to be.
    int64_t PlayLagBytes() override {
        std::lock_guard<std::mutex> hold(m_outputMutex);
        if (!m_ready) return 0;
        m_connection->Lock();
        pa_usec_t played = 0;
        if (pa_stream_get_time(m_stream, &played) >= 0)
            m_heard = std::max(m_heard, static_cast<int64_t>(played * m_format.nAvgBytesPerSec / PA_USEC_PER_SEC));
        const int64_t lag = m_written - m_heard;
        const int64_t written = m_written;
        m_connection->Unlock();
        return std::clamp<int64_t>(lag, 0, written);
    }

    // A stopped buffer corks its stream: the server keeps what it holds and
    // asks for nothing, so a paused engine makes no work, and plays it on
    // when the buffer plays again.
    void OnPlay() override { Cork(false); }
    void OnStop() override { Cork(true); }

    // A stopped buffer moved: the up to kTargetLatency of sound the server
    // holds is from before the move (a seek's old sound) and goes. The
    // server's write index goes back to what it has played, so the bytes
    // written count again from the index it reports after the flush;
    // libpulse adds the writes made meanwhile.
    void OnReposition() override {
        std::lock_guard<std::mutex> hold(m_outputMutex);
        if (!m_ready) return;
        m_connection->Lock();
        if (m_corked) {
            DropRecount();
            m_recount = pa_stream_flush(m_stream, &PulseSoundBuffer::Flushed, this);
        }
        m_connection->Unlock();
    }

    // The operations' callbacks run in the loop's thread under its lock,
    // each for the operation in m_recount, which ends with it.
    static void Flushed(pa_stream* stream, int success, void* self) {
        auto* buffer = static_cast<PulseSoundBuffer*>(self);
        pa_operation_unref(std::exchange(buffer->m_recount, nullptr));
        if (success) buffer->m_recount = pa_stream_update_timing_info(stream, &PulseSoundBuffer::Recount, self);
    }

    static void Recount(pa_stream* stream, int success, void* self) {
        auto* buffer = static_cast<PulseSoundBuffer*>(self);
        pa_operation_unref(std::exchange(buffer->m_recount, nullptr));
        const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
        if (timing && !timing->write_index_corrupt && timing->write_index >= 0) buffer->m_written = timing->write_index;
    }

    // Under the loop's lock. A pending operation would call back into a
    // buffer that is gone: it is cancelled with the stream.
    void DropRecount() {
        if (!m_recount) return;
        pa_operation_cancel(m_recount);
        pa_operation_unref(m_recount);
        m_recount = nullptr;
    }

    void Cork(bool corked) {
        std::lock_guard<std::mutex> hold(m_outputMutex);
        if (!m_ready) return;
        m_connection->Lock();
        if (pa_operation* op = pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
        // The silence is timed from the start of the play, not from a Play
        // that finds it playing (the watch of a caller that hears nothing).
        if (m_corked != corked) m_askedAt = pa_rtclock_now();
        m_corked = corked;
        m_connection->Unlock();
    }

    // The server asks for sound: the buffer's while it plays, silence until
    // it first plays.
    static void Write(pa_stream* stream, size_t bytes, void* self) {
        static_cast<PulseSoundBuffer*>(self)->WritePending(stream, bytes);
    }

    void WritePending(pa_stream* stream, size_t bytes) {
        m_askedAt = pa_rtclock_now();
        if (bytes == 0 || bytes == static_cast<size_t>(-1)) return;
        bytes -= bytes % m_format.nBlockAlign;
        void* data = nullptr;
        if (bytes == 0 || pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) return;
        bytes -= bytes % m_format.nBlockAlign;
        Take(static_cast<uint8_t*>(data), static_cast<uint32_t>(bytes));
        if (pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) >= 0)
            m_written += static_cast<int64_t>(bytes);
    }

    PulseSoundDevice* const m_device;
    // Guards the connection, the stream and whether it plays the buffer
    // (m_ready), which a restore replaces while another thread may read the
    // cursor. Taken before the loop's lock; the loop's thread never takes it.
    std::mutex m_outputMutex;
    std::unique_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;
    bool m_ready = false;
    bool m_tried = false;
    pa_usec_t m_streamDeadline = 0;
    // Under the loop's lock: bytes written to the stream (less what a flush
    // dropped), bytes known heard, whether it is corked, when the server
    // last asked for sound (or was told to play), and the flush or timing
    // update under way.
    int64_t m_written = 0;
    int64_t m_heard = 0;
    bool m_corked = false;
    pa_usec_t m_askedAt = 0;
    pa_operation* m_recount = nullptr;
};

int32_t PulseSoundDevice::CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) {
    return CreateLoopBuffer<PulseSoundBuffer>(this, desc, buffer);
}

}  // namespace

// A server that took the connection and has not answered (yet) is a device
// too: its buffers play once it answers; SDL's own PulseAudio driver would
// wait on it without end.
int32_t PulseSoundCreate(SoundDevice** device) {
    *device = nullptr;
    std::unique_ptr<PulseConnection> probe = StartConnection();
    if (!probe || probe->Await(true) == Answer::kNone || !probe->Reached()) return kSoundNoDriver;
    *device = new (std::nothrow) PulseSoundDevice(std::move(probe));
    return *device ? kSoundOk : kSoundOutOfMemory;
}

}  // namespace platform
