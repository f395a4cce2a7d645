// Writes the library's thumbnail of each FILE as OUTDIR/NAME.bmp, and every
// result code as a line "NAME CODE" of OUTDIR/results.txt, through the
// exports only. Built for Linux and for Windows, so the two builds' bytes
// and codes can be compared file by file.
//   mg_thumbs_dump OUTDIR FILE...
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "torvane_media_graph.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mg_thumbs_dump OUTDIR FILE...\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::ofstream results(out / "results.txt");
    for (int i = 2; i < argc; ++i) {
        const std::string name = std::filesystem::path(argv[i]).filename().string();
        uint8_t* data = nullptr;
        int size = 0;
        const int code = GetPreviewDataWithFile(argv[i], &data, &size);
        results << name << ' ' << code << '\n';
        if (code == 0) std::ofstream(out / (name + ".bmp"), std::ios::binary).write(reinterpret_cast<char*>(data), size);
    }
    return results ? 0 : 1;
}
