/*
 * Compresses a stream of bytes with raw deflate into a temporary file on a worker thread, while
 * the caller keeps producing them. write() fills a block of kBlock bytes. hand() queues full
 * blocks under m_mutex, blocking while kWaitingBlocks wait. compress() pops them, updates the CRC
 * and uncompressed size, deflates and writes the output to the file. finish() queues the last
 * block, joins the worker and returns the file with its sizes and CRC. A failure on the worker is
 * kept in m_error and rethrown by the producer's next hand() or by finish().
 */
#include "workbook/detail/PartDeflater.h"

#include "platform/WorkerThread.h"
#include "workbook/WorkbookError.h"

#include <system_error>

#include <zlib.h>

namespace workbook::detail {

namespace {

// Within a few percent of the default level's size on sheet XML, at about the speed of level 1.
constexpr int kDeflateLevel = 4;

[[noreturn]] void tempFileFailed()
{
    throw WorkbookError(QStringLiteral("The temporary file for saving the copy could not be written."));
}

} // namespace

PartDeflater::PartDeflater()
{
    // The file is opened before the thread starts, so compress() never sees a null file.
    m_part.file.reset(std::tmpfile());
    if (!m_part.file)
        throw WorkbookError(QStringLiteral("No temporary file for saving the copy."));
    m_block.reserve(kBlock);
    try {
        // Started last, once the block and the file are ready for compress().
        m_thread = std::make_unique<WorkerThread>([this] { compress(); }, kWorkerStackBytes,
                                                  QStringLiteral("sheet-deflate"));
    } catch (const std::system_error&) {
        throw WorkbookError(QStringLiteral("The copy could not be compressed (no thread for it)."));
    }
}

PartDeflater::~PartDeflater()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the worker cannot miss it between checking its condition and
        // waiting.
        m_abandon = true;
    }
    m_changed.notify_all();
    // Joining here keeps the worker from touching members after they are destroyed.
    if (m_thread)
        m_thread->join();
}

void PartDeflater::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Fills the block to exactly kBlock before handing it on; 600 KiB written to an empty
        // block hands two full blocks and keeps 88 KiB.
        const size_t n = std::min(bytes.size(), kBlock - m_block.size());
        m_block.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        if (m_block.size() == kBlock)
            hand(false);
    }
}

void PartDeflater::hand(bool last)
{
    std::unique_lock lock(m_mutex);
    // Waits while kWaitingBlocks blocks are queued, which bounds the memory held; an error on the
    // worker also wakes it, so a failed worker does not leave the producer waiting.
    m_changed.wait(lock, [this] { return m_waiting.size() < kWaitingBlocks || m_error; });
    if (m_error)
        rethrow();
    m_waiting.push_back(std::move(m_block));
    // m_last is set with the push under the lock, so the worker can tell the final block from the
    // rest.
    m_last = last;
    lock.unlock();
    m_changed.notify_all();
    // A moved-from string is valid but unspecified, so it is reset before reuse.
    m_block = std::string();
    if (!last)
        m_block.reserve(kBlock);
}

DeflatedPart PartDeflater::finish()
{
    // Hands the remaining bytes even when there are none; an empty last block still makes the
    // worker finish the stream.
    hand(true);
    // After the join, m_part and m_error are touched by this thread alone.
    m_thread->join();
    if (m_error)
        rethrow();
    return std::move(m_part);
}

void PartDeflater::rethrow()
{
    std::exception_ptr error = m_error;
    std::rethrow_exception(error);
}

void PartDeflater::compress()
{
    z_stream z{};
    // Window bits of -15 give raw deflate with no zlib header or trailer, the form a zip entry
    // stores; the CRC is computed separately below.
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::lock_guard lock(m_mutex);
        // The stream never started, so deflateEnd is skipped; the producer waiting in hand() wakes
        // on m_error.
        m_error = std::make_exception_ptr(WorkbookError(QStringLiteral("The compressor could not start.")));
        m_changed.notify_all();
        return;
    }
    // crc32 with a null buffer returns the initial CRC value.
    uint32_t crc = uint32_t(crc32(0, nullptr, 0));
    try {
        std::string out(kBlock, '\0');
        for (bool last = false; !last;) {
            std::string block;
            {
                std::unique_lock lock(m_mutex);
                // Abandoning wins over queued blocks, so a deflater destroyed early stops without
                // compressing the rest.
                m_changed.wait(lock, [this] { return !m_waiting.empty() || m_abandon; });
                if (m_abandon)
                    break;
                block = std::move(m_waiting.front());
                m_waiting.pop_front();
                // The last block is the one taken when m_last is set and nothing else waits.
                last = m_last && m_waiting.empty();
            }
            // Wakes a producer that was waiting for room in the queue.
            m_changed.notify_all();
            crc = uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(block.data()), block.size()));
            m_part.size += block.size();
            z.next_in = reinterpret_cast<Bytef*>(block.data());
            z.avail_in = uInt(block.size());
            const int flush = last ? Z_FINISH : Z_NO_FLUSH;
            int rc = Z_OK;
            // Repeats while deflate fills the whole output buffer, since more output may be
            // pending, and on the last block until Z_STREAM_END, when the stream is complete.
            do {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(out.size());
                rc = deflate(&z, flush);
                if (rc == Z_STREAM_ERROR)
                    throw WorkbookError(QStringLiteral("The compressor failed."));
                const size_t n = out.size() - z.avail_out;
                if (n && std::fwrite(out.data(), 1, n, m_part.file.get()) != n)
                    tempFileFailed();
            } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        }
        if (std::fflush(m_part.file.get()) != 0)
            tempFileFailed();
        m_part.crc = crc;
        // total_out counts every byte deflate produced, which is what went into the file.
        m_part.compressedSize = z.total_out;
    } catch (...) {
        // Any exception ends the worker; it is stored for the producer instead of leaving the
        // thread.
        std::lock_guard lock(m_mutex);
        m_error = std::current_exception();
    }
    deflateEnd(&z);
    m_changed.notify_all();
}

} // namespace workbook::detail
