/*
 * Helpers shared by the workbook tests. They locate data files and scripts through build-defined
 * path macros, hash files, run a Python helper script, and write or read zip packages with libzip.
 * PackageWithSheet builds the fewest package parts needed around one worksheet, with shared
 * strings optional. SheetXml wraps row XML into a complete worksheet part meant to be passed to
 * it. The resulting (name, bytes) list is what WriteZip writes, and ReadZipPart reads a single
 * part back out of any package.
 */
#pragma once

#include "tests/fixtures/QtPrinters.h"
#include "tests/fixtures/TempDir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace workbooktest {

using fixtures::Std;

inline QString DataPath(const QString& name)
{
    // The macro must expand to a string literal, since it is joined to "/" by literal
    // concatenation.
    return QStringLiteral(CORVINEL_WORKBOOK_TEST_DATA "/") + name;
}

// Returns an empty array when the file cannot be opened; otherwise the hex SHA-256 of the whole
// file, which is read into memory at once.
inline QByteArray FileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// exitCode stays -1 when the script timed out or did not exit normally.
struct PythonRun
{
    int exitCode = -1;
    QString output;
};

// Runs a helper script with the system's Python (where python3-openpyxl is installed).
inline PythonRun RunPython(const QString& script, const QStringList& arguments, int timeoutMs = 300000)
{
    QProcess p;
    // Merging stderr into stdout makes output hold both streams in the order they were written.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(CORVINEL_PYTHON3),
            QStringList{QStringLiteral(CORVINEL_WORKBOOK_TEST_SCRIPTS "/") + script} + arguments);
    PythonRun run;
    // On timeout the process is killed and waited for, so it does not outlive the QProcess. output
    // then holds "timed out" and exitCode stays -1.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        run.output = QStringLiteral("timed out");
        return run;
    }
    // A crash reports -1 rather than whatever exitCode() would return.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromUtf8(p.readAll());
    return run;
}

// A zip package written from (name, bytes) pairs, each part deflated at 'level' (quickly by default:
// tests make large ones).
inline bool WriteZip(const QString& path, const std::vector<std::pair<std::string, std::string>>& parts,
                     int level = 1)
{
    int error = 0;
    // ZIP_TRUNCATE replaces whatever archive already exists at the path.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto& [name, bytes] : parts) {
        // The source points into the caller's strings without taking ownership, so parts must stay
        // alive until zip_close reads them.
        zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = s ? zip_file_add(z, name.c_str(), s, 0) : -1;
        if (index < 0 ||
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level)) != 0) {
            // zip_discard drops the archive without writing anything.
            zip_discard(z);
            return false;
        }
    }
    // Compression and writing happen in zip_close, so its failure also means false.
    return zip_close(z) == 0;
}

// The bytes of one part of a package; empty when it is missing.
inline std::string ReadZipPart(const QString& path, const std::string& name)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z)
        return {};
    std::string out;
    // A missing part leaves out empty, which is indistinguishable from an empty part. A read error
    // (a negative count) just ends the loop.
    if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            out.append(buffer, size_t(n));
        zip_fclose(f);
    }
    // zip_discard closes the read-only archive.
    zip_discard(z);
    return out;
}

// A minimal package around one worksheet part (and optional shared strings).
inline std::vector<std::pair<std::string, std::string>>
PackageWithSheet(const std::string& sheetXml, const std::string& sharedStrings = {})
{
    const std::string ns = "http://schemas.openxmlformats.org/";
    // The parts are: content types, the package relationship to xl/workbook.xml, a workbook with
    // one sheet "S" as rId1, its relationships and the sheet itself. The shared-strings override
    // and rId2 relationship appear only for non-empty sharedStrings, so an empty argument means no
    // shared-strings part at all.
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<Types xmlns=\"" + ns +
             "package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>" +
             (sharedStrings.empty()
                  ? std::string()
                  : "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                    "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>") +
             "</Types>"},
        {"_rels/.rels", "<Relationships xmlns=\"" + ns +
                            "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                            "officeDocument/2006/relationships/officeDocument\" "
                            "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                                "officeDocument/2006/relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" "
                                "r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
             ns + "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
             (sharedStrings.empty()
                  ? std::string()
                  : "<Relationship Id=\"rId2\" Type=\"" + ns +
                        "officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>") +
             "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheetXml},
    };
    // The shared-strings part, when present, is added after the worksheet.
    if (!sharedStrings.empty())
        parts.emplace_back("xl/sharedStrings.xml", sharedStrings);
    return parts;
}

// beforeData lands between the worksheet start tag and sheetData, for elements that must come
// before the rows.
inline std::string SheetXml(const std::string& body, const std::string& beforeData = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           beforeData + "<sheetData>" + body + "</sheetData></worksheet>";
}

} // namespace workbooktest
