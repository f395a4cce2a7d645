/*
 * Lists the generated media by name, deals them out to shards and reads one whole into memory.
 */
#include "reliability/test_media_set.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/test_media.h"

std::vector<std::string> AllMediaNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(MG_TEST_MEDIA_DIR)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> MediaShard(int index, int count) {
    std::vector<std::string> shard;
    const std::vector<std::string> names = AllMediaNames();
    // Takes every count-th name, starting at index: of 10 names, shard 1 of 4 gets those at 1, 5
    // and 9. count must be positive for the loop to advance.
    for (size_t i = index; i < names.size(); i += count) shard.push_back(names[i]);
    return shard;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadMedium(const std::string& name) {
    std::ifstream file(MediaPath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
