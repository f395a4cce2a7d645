// The sound device over a PulseAudio server (PipeWire answers as one too),
// on libpulse's threaded main loop. The server asks for sound in the loop's
// thread, which takes it from the looping buffer; the play cursor comes
// from the stream's own clock (pa_stream_get_time, interpolated between the
// server's timing updates), so it follows what the server plays.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>

#include "platform/sound_backends.h"
#include "platform/sound_loop_buffer.h"

namespace platform {

namespace {

constexpr pa_usec_t kConnectTimeout = 2 * PA_USEC_PER_SEC;
// What the server holds ahead of the sound heard: enough to ride out a busy
// moment, and at most a quarter of the buffer, so the bytes taken never
// reach those the caller has not refilled yet.
constexpr pa_usec_t kTargetLatency = 40 * PA_USEC_PER_MSEC;

// One connection: a threaded main loop and a context on it. Connect fails
// fast when no server answers (nothing is spawned) and gives up after
// kConnectTimeout.
class PulseConnection {
public:
    ~PulseConnection() { Close(); }

    bool Connect(const char* name) {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) return false;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), name);
        if (!m_context) return false;
        pa_context_set_state_callback(m_context, &PulseConnection::Signal, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        if (pa_threaded_mainloop_start(m_loop) < 0) return false;
        m_started = true;
        Lock();
        pa_time_event* timer = pa_context_rttime_new(m_context, pa_rtclock_now() + kConnectTimeout, &TimedOut, this);
        while (pa_context_get_state(m_context) != PA_CONTEXT_READY && !m_timedOut &&
               PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            pa_threaded_mainloop_wait(m_loop);
        if (timer) pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
        const bool ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
        Unlock();
        return ready;
    }

    void Close() {
        if (m_context) {
            if (m_started) Lock();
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

    void Lock() { pa_threaded_mainloop_lock(m_loop); }
    void Unlock() { pa_threaded_mainloop_unlock(m_loop); }
    void Wait() { pa_threaded_mainloop_wait(m_loop); }
    bool Good() { return m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); }
    pa_context* context() { return m_context; }

    // State callbacks wake the thread waiting in Connect or Wait.
    static void Signal(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseConnection*>(self)->m_loop, 0);
    }
    static void SignalStream(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseConnection*>(self)->m_loop, 0);
    }

private:
    static void TimedOut(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto* c = static_cast<PulseConnection*>(self);
        c->m_timedOut = true;
        pa_threaded_mainloop_signal(c->m_loop, 0);
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_started = false;
    bool m_timedOut = false;
};

class PulseSoundDevice final : public SoundDeviceBase {
public:
    int32_t CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) override;
};

class PulseSoundBuffer final : public LoopBuffer {
public:
    PulseSoundBuffer(PulseSoundDevice* device, const SoundPcmFormat& format, uint32_t size)
        : LoopBuffer(device, format, size) {}

private:
    // A stream that did not open leaves nothing behind: the caller closes
    // only an output that opened.
    bool OpenOutput() override {
        if (OpenStream()) return true;
        CloseOutput();
        return false;
    }

    bool OpenStream() {
        m_written = 0;
        m_connection = new (std::nothrow) PulseConnection;
        if (!m_connection || !m_connection->Connect("Torvane MediaGraph")) return false;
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
        m_stream = pa_stream_new(m_connection->context(), "playback", &spec, nullptr);
        bool ready = false;
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, &PulseConnection::SignalStream, m_connection);
            pa_stream_set_write_callback(m_stream, &PulseSoundBuffer::Write, this);
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                              PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
            if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) >= 0) {
                while (pa_stream_get_state(m_stream) == PA_STREAM_CREATING) m_connection->Wait();
                ready = pa_stream_get_state(m_stream) == PA_STREAM_READY;
            }
        }
        m_connection->Unlock();
        return ready;
    }

    void CloseOutput() override {
        if (m_connection && m_stream) {
            m_connection->Lock();
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_connection->Unlock();
        }
        m_stream = nullptr;
        delete m_connection;
        m_connection = nullptr;
    }

    // The server went away or refused the stream.
    bool OutputGone() override {
        if (!m_connection || !m_stream) return true;
        m_connection->Lock();
        const bool gone = !m_connection->Good() || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
        m_connection->Unlock();
        return gone;
    }

    // Take runs in the loop's thread under the loop's lock.
    void WaitOutTake() override {
        if (!m_connection || !m_stream) return;
        m_connection->Lock();
        m_connection->Unlock();
    }

    // Bytes written to the server less the bytes it has played, by the
    // stream's clock: what is on its way, silence written before a Play
    // included, so the first byte played is heard after that silence.
    int64_t PlayLagBytes() override {
        if (!m_connection || !m_stream) return 0;
        m_connection->Lock();
        pa_usec_t played = 0;
        const bool known = pa_stream_get_time(m_stream, &played) >= 0;
        const int64_t written = m_written;
        m_connection->Unlock();
        if (!known) return written;
        const auto heard = static_cast<int64_t>(played * m_format.nAvgBytesPerSec / PA_USEC_PER_SEC);
        return std::clamp<int64_t>(written - heard, 0, written);
    }

    // A stopped buffer corks its stream: the server keeps what it holds and
    // asks for nothing, so a paused engine makes no work, and plays it on
    // when the buffer plays again.
    void OnPlay() override { Cork(false); }
    void OnStop() override { Cork(true); }

    void Cork(bool corked) {
        if (!m_connection || !m_stream) return;
        m_connection->Lock();
        if (pa_operation* op = pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
        m_connection->Unlock();
    }

    // The server asks for sound: the buffer's while it plays, silence until
    // it first plays.
    static void Write(pa_stream*, size_t bytes, void* self) { static_cast<PulseSoundBuffer*>(self)->WritePending(bytes); }

    void WritePending(size_t bytes) {
        if (bytes == 0 || bytes == static_cast<size_t>(-1)) return;
        bytes -= bytes % m_format.nBlockAlign;
        void* data = nullptr;
        if (bytes == 0 || pa_stream_begin_write(m_stream, &data, &bytes) < 0 || !data) return;
        bytes -= bytes % m_format.nBlockAlign;
        Take(static_cast<uint8_t*>(data), static_cast<uint32_t>(bytes));
        if (pa_stream_write(m_stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) >= 0) m_written += bytes;
    }

    PulseConnection* m_connection = nullptr;
    pa_stream* m_stream = nullptr;
    // Written under the loop's lock.
    int64_t m_written = 0;
};

int32_t PulseSoundDevice::CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer) {
    return CreateLoopBuffer<PulseSoundBuffer>(this, desc, buffer);
}

}  // namespace

int32_t PulseSoundCreate(SoundDevice** device) {
    PulseConnection probe;
    if (!probe.Connect("Torvane MediaGraph")) return kSoundNoDriver;
    probe.Close();
    *device = new (std::nothrow) PulseSoundDevice;
    return *device ? kSoundOk : kSoundOutOfMemory;
}

}  // namespace platform
