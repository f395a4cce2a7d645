#include "platform/sound_endpoint_win32.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <objbase.h>

namespace platform {

namespace {

// Owns one COM reference.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (m_p) m_p->Release();
    }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void** Out() { return reinterpret_cast<void**>(&m_p); }

private:
    T* m_p = nullptr;
};

// Frees a block Core Audio allocated.
class TaskMemory {
public:
    TaskMemory() = default;
    TaskMemory(const TaskMemory&) = delete;
    TaskMemory& operator=(const TaskMemory&) = delete;
    ~TaskMemory() { CoTaskMemFree(m_p); }
    WAVEFORMATEX* get() const { return m_p; }
    WAVEFORMATEX** Out() { return &m_p; }

private:
    WAVEFORMATEX* m_p = nullptr;
};

// COM for this thread for as long as it lives; a thread already in another
// apartment keeps it (and can use COM as it is).
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

constexpr double kHundredNanoseconds = 1e-7;

// Wine's DirectSound reports its play cursor where it has mixed to, and
// keeps its own shared-mode stream's buffer full ahead of that; Windows'
// cursor is where its audio engine reads.
bool CursorIsMixPosition() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

EndpointDelay QueryEndpointDelay() {
    EndpointDelay delay;
    delay.cursorIsMixPosition = CursorIsMixPosition();
    ComScope com;
    if (!com.usable()) return delay;
    ComRef<IMMDeviceEnumerator> devices;
    ComRef<IMMDevice> endpoint;
    ComRef<IAudioClient> client;
    TaskMemory format;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IMMDeviceEnumerator), devices.Out())) ||
        FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, reinterpret_cast<IMMDevice**>(endpoint.Out()))) ||
        FAILED(endpoint->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr, client.Out())) ||
        FAILED(client->GetMixFormat(format.Out())) || !format.get() || format.get()->nSamplesPerSec == 0)
        return delay;
    // A stream in the endpoint's own format always opens in shared mode; its
    // default buffer is the one a shared-mode mixer keeps.
    REFERENCE_TIME latency = 0;
    REFERENCE_TIME period = 0;
    UINT32 frames = 0;
    if (FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_NOPERSIST, 0, 0, format.get(),
                                  nullptr)) ||
        FAILED(client->GetStreamLatency(&latency)) || FAILED(client->GetBufferSize(&frames)))
        return delay;
    if (SUCCEEDED(client->GetDevicePeriod(&period, nullptr))) delay.periodSeconds = period * kHundredNanoseconds;
    delay.heldSeconds = latency * kHundredNanoseconds;
    if (delay.cursorIsMixPosition) delay.heldSeconds += static_cast<double>(frames) / format.get()->nSamplesPerSec;
    return delay;
}

}  // namespace platform
