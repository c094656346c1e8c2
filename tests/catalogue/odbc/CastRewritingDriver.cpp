// A test-only ODBC driver: the SQLite ODBC driver with one change. The catalogue queries cast their
// numbers with "CAST(x AS VARCHAR(*))", which SQLite cannot parse; this driver rewrites
// "VARCHAR(*)" to "TEXT" in every statement text it is given and forwards the call. It exports only
// the two calls that take statement text: the driver manager finds every other entry point in the
// SQLite driver, which this library links, so nothing else passes through here. The SQLite driver
// has no wide-character entry points; the driver manager converts Unicode calls to them, and so
// must it for these two, so none is exported here either.
//
// When CORVINEL_TECDOC_TEST_LOG names a file, every statement is appended to it as received,
// followed by a line "-- end of statement --", so tests can check what the program sent.

#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

template <typename Fn> Fn realEntry(const char* name)
{
    static void* library = dlopen(SQLITE_ODBC_DRIVER, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        std::abort();
    return reinterpret_cast<Fn>(dlsym(library, name));
}

void logStatement(const std::vector<SQLCHAR>& text)
{
    const char* path = std::getenv("CORVINEL_TECDOC_TEST_LOG");
    if (!path || !*path)
        return;
    if (FILE* log = std::fopen(path, "ab")) {
        std::fwrite(text.data(), 1, text.size(), log);
        std::fputs("\n-- end of statement --\n", log);
        std::fclose(log);
    }
}

std::vector<SQLCHAR> received(const SQLCHAR* text, SQLINTEGER length)
{
    if (length == SQL_NTS)
        return std::vector<SQLCHAR>(text, text + std::strlen(reinterpret_cast<const char*>(text)));
    return std::vector<SQLCHAR>(text, text + length);
}

std::vector<SQLCHAR> rewritten(const std::vector<SQLCHAR>& in)
{
    static const char from[] = "VARCHAR(*)";
    static const char to[] = "TEXT";
    const size_t fromLength = std::strlen(from);
    std::vector<SQLCHAR> out;
    for (size_t i = 0; i < in.size();) {
        size_t k = 0;
        while (k < fromLength && i + k < in.size() && in[i + k] == SQLCHAR(from[k]))
            ++k;
        if (k == fromLength) {
            for (const char* t = to; *t; ++t)
                out.push_back(SQLCHAR(*t));
            i += fromLength;
        } else {
            out.push_back(in[i++]);
        }
    }
    out.push_back(0);
    return out;
}

using TextCall = SQLRETURN(SQL_API*)(SQLHSTMT, SQLCHAR*, SQLINTEGER);

// Logs the statement text, rewrites it and hands it to the SQLite driver's 'real'.
SQLRETURN forward(TextCall real, SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length)
{
    const std::vector<SQLCHAR> in = received(text, length);
    logStatement(in);
    std::vector<SQLCHAR> sql = rewritten(in);
    return real(statement, sql.data(), SQLINTEGER(sql.size() - 1));
}

} // namespace

extern "C" {

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length)
{
    static const TextCall real = realEntry<TextCall>("SQLExecDirect");
    return forward(real, statement, text, length);
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length)
{
    static const TextCall real = realEntry<TextCall>("SQLPrepare");
    return forward(real, statement, text, length);
}

} // extern "C"
