#pragma once
// An AudioRendererOwner for tests: supplies PCM from a generator and records
// every pull (where it wrote, how much, from which thread); a stamper, when
// given, says what media time each pull carried.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_out/audio_renderer_owner.h"

class RecordingOwner : public AudioRendererOwner {
public:
    struct Pull {
        uint8_t* buf;
        int len;
        std::thread::id thread;
    };
    // Gets the index of the first 16-bit sample of the pull and fills it.
    using Generator = std::function<void(int16_t* samples, int count, uint64_t first)>;

    // Gets the pull's index and length. A pull carries the stamp's sound
    // bytes; the rest of it counts as silence.
    using Stamper = std::function<AudioStamp(size_t pull, int len)>;

    explicit RecordingOwner(Generator generator, Stamper stamper = nullptr)
        : m_generator(std::move(generator)), m_stamper(std::move(stamper)) {}

    int ReadTimedAudio(uint8_t* buf, int len, AudioStamp* stamp) override {
        if (!m_stamper) return AudioRendererOwner::ReadTimedAudio(buf, len, stamp);
        size_t pull = 0;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            pull = m_pulls.size();
        }
        *stamp = m_stamper(pull, len);
        ReadAudio(buf, len);
        return len - std::clamp(stamp->soundBytes, 0, len);
    }

    int ReadAudio(uint8_t* buf, int len) override {
        std::vector<int16_t> samples(len / 2);
        std::lock_guard<std::mutex> hold(m_mutex);
        m_generator(samples.data(), static_cast<int>(samples.size()), m_samples);
        std::memcpy(buf, samples.data(), samples.size() * 2);
        m_samples += samples.size();
        m_pulls.push_back({buf, len, std::this_thread::get_id()});
        m_changed.notify_all();
        return 0;  // no silence in it
    }

    // Waits (at most timeout) until count pulls in all have come.
    bool WaitForPulls(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, timeout, [&] { return m_pulls.size() >= count; });
    }

    std::vector<Pull> Pulls() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_pulls;
    }

private:
    Generator m_generator;
    Stamper m_stamper;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Pull> m_pulls;
    uint64_t m_samples = 0;
};
