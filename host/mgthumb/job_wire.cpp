/*
 * Packs a job or an outcome into one byte record and unpacks it again: a number is four bytes, a
 * text its length as such a number and then its bytes. Nothing in a record names its fields, so an
 * encoder and its Take function must keep the same order. A Take function erases the record from
 * the buffer only once every field has been read, so the caller can append more bytes and try
 * again.
 */
#include "job_wire.h"

#include <cstdint>
#include <cstring>

namespace {

void PutNumber(std::string* bytes, uint32_t number) {
    bytes->append(reinterpret_cast<const char*>(&number), sizeof number);
}

void PutText(std::string* bytes, const std::string& text) {
    PutNumber(bytes, static_cast<uint32_t>(text.size()));
    bytes->append(text);
}

class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}

    bool Number(uint32_t* number) {
        // m_at never passes the end, so the subtraction cannot wrap below zero.
        if (m_bytes.size() - m_at < sizeof *number) return false;
        std::memcpy(number, m_bytes.data() + m_at, sizeof *number);
        m_at += sizeof *number;
        return true;
    }

    bool Text(std::string* text) {
        uint32_t size = 0;
        // "abc" needs 4 + 3 bytes. With only 6 there, the length is read and the text refused;
        // m_at has then moved, but the caller gives up on this Reader.
        if (!Number(&size) || m_bytes.size() - m_at < size) return false;
        text->assign(m_bytes, m_at, size);
        m_at += size;
        return true;
    }

    size_t Read() const { return m_at; }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

}  // namespace

std::string EncodeJob(const ThumbJob& job) {
    std::string bytes;
    PutNumber(&bytes, job.format == ThumbFormat::Png);
    PutNumber(&bytes, static_cast<uint32_t>(job.size));
    PutNumber(&bytes, job.makeFolders);
    PutText(&bytes, job.input);
    PutText(&bytes, job.output);
    return bytes;
}

std::string EncodeOutcome(const Outcome& outcome) {
    std::string bytes;
    PutNumber(&bytes, outcome.skipped);
    PutText(&bytes, outcome.failure);
    return bytes;
}

bool TakeJob(std::string* bytes, ThumbJob* job) {
    Reader reader(*bytes);
    uint32_t png = 0, size = 0, makeFolders = 0;
    // The texts go straight into *job, so input may already be overwritten when this returns
    // false.
    if (!reader.Number(&png) || !reader.Number(&size) || !reader.Number(&makeFolders) || !reader.Text(&job->input) ||
        !reader.Text(&job->output))
        return false;
    job->format = png ? ThumbFormat::Png : ThumbFormat::Bmp;
    job->size = static_cast<int>(size);
    job->makeFolders = makeFolders != 0;
    bytes->erase(0, reader.Read());
    return true;
}

bool TakeOutcome(std::string* bytes, Outcome* outcome) {
    Reader reader(*bytes);
    uint32_t skipped = 0;
    if (!reader.Number(&skipped) || !reader.Text(&outcome->failure)) return false;
    outcome->skipped = skipped != 0;
    bytes->erase(0, reader.Read());
    return true;
}
