#pragma once
// Test-side helpers: a generated file opened with libavformat directly, a
// whole-stream decode through AudioDecoder, and tone measurements.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

class AudioDecoder;

class OpenedMedia {
public:
    explicit OpenedMedia(const std::string& path);
    ~OpenedMedia();
    OpenedMedia(const OpenedMedia&) = delete;
    OpenedMedia& operator=(const OpenedMedia&) = delete;

    bool ok() const { return m_pFormat && m_pStream; }
    AVStream* stream() const { return m_pStream; }
    // The next packet of the audio stream into packet (unreferenced by the
    // caller); false at the end.
    bool NextPacket(AVPacket* packet);

private:
    AVFormatContext* m_pFormat = nullptr;
    AVStream* m_pStream = nullptr;
};

// Owns one AVPacket.
struct PacketHolder {
    PacketHolder() : packet(av_packet_alloc()) {}
    ~PacketHolder() { av_packet_free(&packet); }
    AVPacket* packet;
};

// ReadPcm, the time of the last chunk read from (when it has one) stored in
// *clock. The silent bytes at the end, -1 when nothing was written.
int ReadPcmInto(AudioDecoder& decoder, uint8_t* dst, int len, std::atomic<double>* clock);

// Sends every packet, decodes and pulls everything queued, in pulls of the
// given sizes (cycled; each no larger than what is queued). The PCM bytes.
std::vector<uint8_t> DecodeAll(AudioDecoder& decoder, OpenedMedia& media, const std::vector<int>& pulls = {1 << 20});

// Little-endian 16-bit samples of one channel out of interleaved PCM.
std::vector<int16_t> Channel(const std::vector<uint8_t>& pcm, int channels, int channel);

// Amplitude of the frequency component freq (Hz) in samples at rate.
double ToneAmplitude(const std::vector<int16_t>& samples, double freq, double rate);

// Frequency from the count of upward zero crossings.
double CrossingFrequency(const std::vector<int16_t>& samples, double rate);

// The bytes of a WAV file's data chunk.
std::vector<uint8_t> WavData(const std::string& path);
