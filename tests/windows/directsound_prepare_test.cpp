// A DirectSound object made ahead (PrepareSound) goes to the first device
// created after it and to that one alone: each device plays a buffer of its
// own, and one released does not take the other's object with it.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/sound_backends.h"

namespace {

using namespace platform;

// A buffer of 100 ms made and played on device; whether all of it worked.
bool PlaysABuffer(SoundDevice* device) {
    const SoundPcmFormat pcm{kSoundFormatPcm, 2, 44100, 44100 * 4, 4, 16, 0};
    const SoundBufferDesc desc{kSoundBufferDescSize, kSoundCapsGetCurrentPosition2 | kSoundCapsGlobalFocus,
                               4410 * 4, 0, &pcm};
    SoundBuffer* buffer = nullptr;
    if (device->SetCooperativeLevel(nullptr, kSoundCooperativePriority) != kSoundOk ||
        device->CreateSoundBuffer(&desc, &buffer) != kSoundOk || !buffer)
        return false;
    const bool played = buffer->Play(0, 0, kSoundPlayLooping) == kSoundOk;
    uint32_t play = 0;
    uint32_t write = 0;
    const bool positioned = buffer->GetCurrentPosition(&play, &write) == kSoundOk && write < desc.dwBufferBytes;
    buffer->Stop();
    buffer->Release();
    return played && positioned;
}

TEST(DirectSoundPrepare, ThePreparedObjectGoesToOneDeviceAndEachPlays) {
    PrepareSound();
    PrepareSound();  // a second call finds one made and keeps it
    SoundDevice* first = nullptr;
    SoundDevice* second = nullptr;
    ASSERT_EQ(DirectSoundDeviceCreate(&first), kSoundOk) << "no DirectSound device";
    ASSERT_EQ(DirectSoundDeviceCreate(&second), kSoundOk);
    ASSERT_NE(first, second);
    EXPECT_TRUE(PlaysABuffer(first));
    first->Release();
    EXPECT_TRUE(PlaysABuffer(second));
    second->Release();
}

TEST(DirectSoundPrepare, ADeviceOpensWithoutOneMadeAhead) {
    SoundDevice* device = nullptr;
    ASSERT_EQ(DirectSoundDeviceCreate(&device), kSoundOk);
    EXPECT_TRUE(PlaysABuffer(device));
    device->Release();
}

}  // namespace
