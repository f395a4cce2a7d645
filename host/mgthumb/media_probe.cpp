#include "media_probe.h"

#include <cstdio>
#include <vector>

#include "demux/format_probe.h"
#include "demux/media_demux.h"

std::string ProbedFormat(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    // As much as the library probes, and the zeroed room the probe needs.
    std::vector<uint8_t> start(MediaDemux::kProbeSize + AVPROBE_PADDING_SIZE);
    const size_t size = std::fread(start.data(), 1, MediaDemux::kProbeSize, file);
    std::fclose(file);
    if (size == 0) return {};
    const AVInputFormat* format = ProbeFormat(start.data(), static_cast<int>(size));
    if (!format) return {};
    return format->long_name ? format->long_name : format->name;
}
