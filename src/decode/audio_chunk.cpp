/*
 * Keeps a heap copy of a byte block until the next Assign or destruction.
 */
#include "decode/audio_chunk.h"

#include <cstring>
#include <new>

AudioChunk::~AudioChunk() { delete[] m_pData; }

// The old block is freed before the copy, so src must not point into it.
int AudioChunk::Assign(const uint8_t* src, int size, double pts) {
    delete[] m_pData;
    m_pData = nullptr;
    if (!src || size <= 0) return -1;
    m_pts = pts;
    m_size = size;
    m_pData = new (std::nothrow) uint8_t[size];
    if (!m_pData) return 0;
    std::memcpy(m_pData, src, size);
    return size;
}
