#pragma once
// A host's C source (a table of callbacks and its user pointer) as the
// library's IMediaSource.
#include "torvane_media_graph.h"
#include "torvane_media_graph_c.h"

class CallbackSource final : public IMediaSource {
public:
    CallbackSource(const tmg_source& source, void* user) : m_source(source), m_user(user) {}

    // Whether the table has every operation the library calls.
    static bool Usable(const tmg_source* source) { return source && source->read && source->seek && source->size; }

    // The host opens and closes its source itself; the library calls neither.
    int Open(const char*, int) override { return 0; }
    void Close() override {}
    int64_t GetSize() override { return m_source.size(m_user); }
    int Read(void* buffer, int size) override { return m_source.read(m_user, buffer, size); }
    int64_t Seek(int64_t offset, int whence) override { return m_source.seek(m_user, offset, whence); }
    // Only an engine calls it, on a source made with new that it owns.
    void Release() override;

private:
    const tmg_source m_source;
    void* const m_user;
};
