// libFuzzer target for the SQL script splitter: whatever blocks the script arrives in, it must hand
// over the same statements with the same progress offsets as when it comes whole, and those
// statements must be the ones split() cuts from the whole. The first input byte picks the blocks.
#include "catalogue/DumpLoader.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using Handed = QList<std::pair<QByteArray, qint64>>;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "sql splitter fuzz: %s\n", what);
        std::abort();
    }
}

// Feeds 'script' in blocks of the sizes 'nextSize' gives, after 'skipped' bytes that are no text.
template <typename NextSize> Handed splitInBlocks(const QByteArray& script, qint64 skipped, NextSize nextSize)
{
    Handed handed;
    StatementSplitter splitter([&](const QByteArray& s, qint64 done) { handed.append({s, done}); });
    splitter.skip(skipped);
    for (qsizetype at = 0; at < script.size();) {
        const qsizetype size = std::min<qsizetype>(nextSize(), script.size() - at);
        splitter.feed(script.constData() + at, size);
        at += size;
    }
    splitter.finish();
    return handed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned seed = data[0];
    const QByteArray script(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Handed whole = splitInBlocks(script, 0, [&] { return script.size(); });
    QList<QByteArray> statements;
    qint64 previous = 0;
    for (const auto& [statement, done] : whole) {
        check(!statement.isEmpty(), "an empty statement handed over");
        check(done >= previous && done <= script.size(), "progress went back or past the end");
        previous = done;
        statements.append(statement);
    }
    check(whole.isEmpty() || whole.last().second == script.size(),
          "the last statement does not end at 100 %");
    check(StatementSplitter::split(script) == statements, "split() differs from the handed statements");

    check(splitInBlocks(script, 0, [] { return 1; }) == whole, "byte by byte differs from whole");
    // Blocks of pseudo-random sizes from 1 to 64, and again after skipped bytes (a byte-order mark).
    unsigned state = seed * 2654435761U + 1;
    const auto randomSize = [&] {
        state = state * 1103515245U + 12345U;
        return qsizetype((state >> 16) % 64 + 1);
    };
    check(splitInBlocks(script, 0, randomSize) == whole, "blocks of random sizes differ from whole");
    Handed shifted = whole;
    for (auto& handed : shifted)
        handed.second += 3;
    check(splitInBlocks(script, 3, randomSize) == shifted, "skipped bytes do not count as done");
    return 0;
}
