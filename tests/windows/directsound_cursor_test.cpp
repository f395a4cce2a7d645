// DirectSound's play cursor counts the sound the endpoint still holds: while
// a buffer plays, the play cursor trails the write cursor by at least the
// latency Core Audio reports for the default render endpoint (under Wine,
// whose DirectSound cursor is where it has mixed to, the write cursor is that
// mix position: no byte past it is taken yet).
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/sound_backends.h"

namespace {

template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

// The endpoint's stream latency in seconds, asked of Core Audio here rather
// than of the backend; none when Core Audio does not answer.
std::optional<double> EndpointStreamLatency() {
    Released<IMMDeviceEnumerator> devices;
    Released<IMMDevice> endpoint;
    Released<IAudioClient> client;
    WAVEFORMATEX* format = nullptr;
    REFERENCE_TIME latency = 0;
    const bool ok =
        SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                   __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&devices.p))) &&
        SUCCEEDED(devices.p->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint.p)) &&
        SUCCEEDED(endpoint.p->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr,
                                       reinterpret_cast<void**>(&client.p))) &&
        SUCCEEDED(client.p->GetMixFormat(&format)) &&
        SUCCEEDED(client.p->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 0, 0, format, nullptr)) &&
        SUCCEEDED(client.p->GetStreamLatency(&latency));
    CoTaskMemFree(format);
    if (!ok) return std::nullopt;
    return latency * 1e-7;
}

struct Format {
    uint16_t channels;
    uint32_t rate;
};

void PrintTo(const Format& f, std::ostream* out) { *out << f.channels << " x " << f.rate << " Hz"; }

class DirectSoundCursor : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

TEST_P(DirectSoundCursor, PlayTrailsWriteByTheEndpointLatencyWhilePlaying) {
    const std::optional<double> latency = EndpointStreamLatency();
    if (!latency) GTEST_SKIP() << "Core Audio reports no default render endpoint";
    platform::SoundDevice* device = nullptr;
    ASSERT_EQ(platform::DirectSoundDeviceCreate(&device), platform::kSoundOk) << "no DirectSound device";
    const Format f = GetParam();
    const uint16_t block = static_cast<uint16_t>(f.channels * 2);
    const platform::SoundPcmFormat pcm{platform::kSoundFormatPcm, f.channels, f.rate, f.rate * block, block, 16, 0};
    const uint32_t size = f.rate / 5 * block;  // 200 ms
    const platform::SoundBufferDesc desc{
        platform::kSoundBufferDescSize,
        platform::kSoundCapsGetCurrentPosition2 | platform::kSoundCapsGlobalFocus | platform::kSoundCapsCtrlVolume,
        size, 0, &pcm};
    platform::SoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, platform::kSoundCooperativePriority), platform::kSoundOk);
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer), platform::kSoundOk);
    ASSERT_EQ(buffer->Play(0, 0, platform::kSoundPlayLooping), platform::kSoundOk);
    // Many readings over half a second, so readings at every point of the
    // output's period are among them.
    uint32_t closest = size;
    for (int i = 0; i < 100; ++i) {
        uint32_t play = 0, write = 0;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), platform::kSoundOk);
        closest = std::min(closest, (write + size - play) % size);
        Sleep(5);
    }
    buffer->Stop();
    buffer->Release();
    device->Release();
    const double trailing = static_cast<double>(closest) / pcm.nAvgBytesPerSec;
    EXPECT_GE(trailing, *latency) << "the play cursor trails the write cursor by " << trailing * 1e3
                                  << " ms at least, the endpoint's latency is " << *latency * 1e3 << " ms";
}

INSTANTIATE_TEST_SUITE_P(Formats, DirectSoundCursor,
                         ::testing::Values(Format{2, 44100}, Format{1, 44100}, Format{2, 48000}, Format{1, 22050}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return (info.param.channels == 1 ? "mono_" : "stereo_") +
                                    std::to_string(info.param.rate);
                         });

}  // namespace
