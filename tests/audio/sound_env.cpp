/*
 * Saves environment variables on construction, overrides them, and puts them back on destruction.
 * Nested objects must end in reverse order, as scopes do, or an older value returns too early.
 */
#include "audio/sound_env.h"

#include <cstdlib>

namespace {

// Copies the value, since a later setenv may invalidate getenv's pointer. An unset variable gives
// nullopt, distinct from an empty one.
std::optional<std::string> Get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Put(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

// The initialisers save all three variables before the body changes any.
SoundEnv::SoundEnv(const std::string& driver, const std::string& diskFile)
    : m_backend(Get("MG_SOUND")), m_driver(Get("SDL_AUDIODRIVER")), m_diskFile(Get("SDL_DISKAUDIOFILE")) {
    setenv("MG_SOUND", "sdl", 1);
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    if (!diskFile.empty()) SetDiskFile(diskFile);
}

SoundEnv::~SoundEnv() {
    Put("MG_SOUND", m_backend);
    Put("SDL_AUDIODRIVER", m_driver);
    Put("SDL_DISKAUDIOFILE", m_diskFile);
}

void SoundEnv::SetDiskFile(const std::string& path) { setenv("SDL_DISKAUDIOFILE", path.c_str(), 1); }


ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name), m_old(Get(name)) {
    Put(name, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnv::~ScopedEnv() { Put(m_name.c_str(), m_old); }
