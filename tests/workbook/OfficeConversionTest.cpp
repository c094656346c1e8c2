#include "WorkbookTestSupport.h"

#include "workbook/Workbook.h"
#include "workbook/detail/OfficeConversion.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>

using namespace workbooktest;

namespace {

// Puts a stand-in soffice first on PATH for the test's length.
class FakeOffice
{
public:
    explicit FakeOffice(const QByteArray& script) : m_oldPath(qgetenv("PATH"))
    {
        const QString program = m_dir.filePath(QStringLiteral("soffice"));
        QFile f(program);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
    }
    ~FakeOffice() { qputenv("PATH", m_oldPath); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

TEST(OfficeConversion, AConversionThatHangsIsEndedAtItsTimeOut)
{
    FakeOffice office("sleep 600 &\nsleep 600\n"); // a helper process of its own, too
    QTemporaryDir folder;
    const auto start = std::chrono::steady_clock::now();
    try {
        detail::convertWithOffice(dataPath(QStringLiteral("libreoffice.xls")), folder.path(),
                                  std::chrono::seconds(1));
        ADD_FAILURE() << "converted";
    } catch (const WorkbookError& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("in time")), -1) << Std(e.message());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(OfficeConversion, AConversionWithoutAResultIsAnError)
{
    FakeOffice office("echo 'Error: source file could not be loaded'\nexit 0\n");
    QTemporaryDir folder;
    try {
        detail::convertWithOffice(dataPath(QStringLiteral("libreoffice.ods")), folder.path());
        ADD_FAILURE() << "converted";
    } catch (const WorkbookError& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("could not be loaded")), -1) << Std(e.message());
    }
}

TEST(OfficeConversion, WithoutLibreOfficeAnXlsIsRefusedClearly)
{
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    EXPECT_FALSE(Workbook::officeConversionAvailable());
    try {
        Workbook::open(dataPath(QStringLiteral("libreoffice.xls")));
        ADD_FAILURE() << "opened";
    } catch (const WorkbookError& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("LibreOffice")), -1) << Std(e.message());
    }
    qputenv("PATH", oldPath);
}

} // namespace
