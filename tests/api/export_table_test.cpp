// Loads the shared library the way a host does and checks its export table.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "torvane_media_graph.h"

namespace {

// Grows as each export's work lands.
const std::set<std::string> kExports = {"CreateMediaGraph", "GatherPreviewBmpData", "GetPreviewDataWithFile"};

// Names of every symbol that the file's dynamic symbol table defines.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr& strtab = sections[sections[i].sh_link];
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 1; k < count; ++k) {
            if (syms[k].st_shndx == SHN_UNDEF) continue;
            const int type = ELF64_ST_TYPE(syms[k].st_info);
            if (type == STT_SECTION || type == STT_FILE) continue;
            names.insert(file.data() + strtab.sh_offset + syms[k].st_name);
        }
    }
    return names;
}

TEST(ExportTable, DefinesExactlyTheThreeExports) {
    std::set<std::string> defined = DefinedDynamicSymbols(MG_SHARED_LIBRARY);
    // The linker's version node name is not a symbol of ours.
    std::erase_if(defined, [](const std::string& n) { return n.empty(); });
    EXPECT_EQ(defined, kExports);
}

TEST(ExportTable, ExportsResolveByUndecoratedName) {
    void* library = dlopen(MG_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : kExports) EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_CreateMediaGraph"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN10MediaGraph4InitEP19IMediaGraphCallback"), nullptr);
    // Left loaded, as a host leaves it: unloading would drop the state that
    // FFmpeg's and SDL's own dependencies keep for the process.
}

}  // namespace
