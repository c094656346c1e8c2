#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class WorkerThread;

namespace workbook::detail {

// A part compressed with raw deflate, ready to be stored in a zip as it is. The compressed bytes
// wait in an anonymous temporary file, so a large sheet costs no memory while the copy is written.
struct DeflatedPart
{
    struct Closer
    {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
};

// Deflates what is written to it on a thread of its own, so compressing overlaps with producing
// the part; at most a few blocks wait between the two. Used by one producing thread; write() and
// finish() throw WorkbookError, also for a failure on the compressing thread. Destroying it
// without finish() abandons the part and joins the thread.
class PartDeflater
{
public:
    PartDeflater();
    ~PartDeflater();
    PartDeflater(const PartDeflater&) = delete;
    PartDeflater& operator=(const PartDeflater&) = delete;

    void write(std::string_view bytes);
    DeflatedPart finish();

private:
    static constexpr size_t kBlock = 256 * 1024;
    static constexpr size_t kWaitingBlocks = 4;

    void hand(bool last);
    void compress();
    void rethrow();

    std::string m_block;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_waiting;
    bool m_last = false;
    bool m_abandon = false;
    std::exception_ptr m_error;
    DeflatedPart m_part; // the compressing thread's until it is joined
    std::unique_ptr<WorkerThread> m_thread;
};

} // namespace workbook::detail
