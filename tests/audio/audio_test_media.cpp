/*
 * Reads the audio packets of a media file through libavformat, runs them through an AudioDecoder
 * into one PCM byte string, and measures tones in samples. DecodeAll drives the decoding: packets
 * come from OpenedMedia, go to the decoder, and its queue is emptied after each one. Channel turns
 * such bytes into the samples that ToneAmplitude and CrossingFrequency take.
 */
#include "audio/audio_test_media.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include "decode/audio_decoder.h"

OpenedMedia::OpenedMedia(const std::string& path) {
    // Any step that fails leaves m_pStream null, so ok() is false.
    if (avformat_open_input(&m_pFormat, path.c_str(), nullptr, nullptr) != 0) return;
    if (avformat_find_stream_info(m_pFormat, nullptr) < 0) return;
    const int index = av_find_best_stream(m_pFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index >= 0) m_pStream = m_pFormat->streams[index];
}

OpenedMedia::~OpenedMedia() { avformat_close_input(&m_pFormat); }

bool OpenedMedia::NextPacket(AVPacket* packet) {
    while (av_read_frame(m_pFormat, packet) == 0) {
        if (packet->stream_index == m_pStream->index) return true;
        av_packet_unref(packet);
    }
    return false;
}

int ReadPcmInto(AudioDecoder& decoder, uint8_t* dst, int len, std::atomic<double>* clock) {
    const PcmRead read = decoder.ReadPcm(dst, len);
    if (read.time) *clock = *read.time;
    return read.silentBytes;
}

std::vector<uint8_t> DecodeAll(AudioDecoder& decoder, OpenedMedia& media, const std::vector<int>& pulls) {
    std::vector<uint8_t> pcm;
    std::atomic<double> clock{0.0};
    size_t next = 0;
    auto pullQueued = [&] {
        for (int queued = decoder.GetQueuedBytes(); queued > 0; queued = decoder.GetQueuedBytes()) {
            const int n = std::min(queued, pulls[next++ % pulls.size()]);
            const size_t at = pcm.size();
            pcm.resize(at + n);
            // A pull with silent bytes in it, or one that wrote nothing (-1), is taken back whole,
            // so the result holds only pulls full of sound.
            if (ReadPcmInto(decoder, pcm.data() + at, n, &clock) != 0) pcm.resize(at);
        }
    };
    PacketHolder holder;
    while (media.NextPacket(holder.packet)) {
        decoder.SendPacket(holder.packet);
        av_packet_unref(holder.packet);
        decoder.DecodeFrames();
        pullQueued();
    }
    decoder.Drain();
    decoder.DecodeFrames();
    pullQueued();
    return pcm;
}

std::vector<int16_t> Channel(const std::vector<uint8_t>& pcm, int channels, int channel) {
    std::vector<int16_t> samples;
    const size_t frameBytes = 2 * channels;
    // Stereo, channel 1: samples start at bytes 2, 6, 10; an incomplete sample at the end is
    // dropped.
    for (size_t at = channel * 2; at + 2 <= pcm.size(); at += frameBytes) {
        int16_t s;
        std::memcpy(&s, pcm.data() + at, 2);
        samples.push_back(s);
    }
    return samples;
}

double ToneAmplitude(const std::vector<int16_t>& samples, double freq, double rate) {
    double re = 0.0;
    double im = 0.0;
    for (size_t n = 0; n < samples.size(); ++n) {
        const double phase = 2.0 * std::numbers::pi * freq * n / rate;
        re += samples[n] * std::cos(phase);
        im += samples[n] * std::sin(phase);
    }
    // A sine of amplitude A over N samples of whole periods sums to A * N / 2, so 2 / N gives A
    // back; hypot makes its phase irrelevant.
    return samples.empty() ? 0.0 : 2.0 * std::hypot(re, im) / samples.size();
}

double CrossingFrequency(const std::vector<int16_t>& samples, double rate) {
    size_t first = 0;
    size_t last = 0;
    int crossings = 0;
    for (size_t n = 1; n < samples.size(); ++n) {
        if (samples[n - 1] < 0 && samples[n] >= 0) {
            if (crossings == 0) first = n;
            last = n;
            ++crossings;
        }
    }
    // Crossings span one period fewer than their count: at rate 8000, crossings at 8, 16 and 24
    // give 2 * 8000 / 16 = 1000 Hz.
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / static_cast<double>(last - first);
}

std::vector<uint8_t> WavData(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (std::memcmp(file.data() + at, "data", 4) == 0) {
            const size_t end = std::min(file.size(), at + 8 + size);
            return {file.begin() + at + 8, file.begin() + end};
        }
        // Chunks are padded to an even length: size 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}
