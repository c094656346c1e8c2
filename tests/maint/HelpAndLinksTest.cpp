/*
 * Tests that ShowHelpFile writes the help text into a given folder byte for byte against a
 * reference copy and then opens it through the shell, and that a failed write throws FileError
 * without opening anything or destroying an earlier file. A ShellRecorder captures what would be
 * opened, so the tests can count and inspect those calls. The link tests check the plain-text
 * mailto link for asking to add a site, and the version-history address built from a host.
 */
#include "maint/HelpText.h"
#include "maint/Links.h"
#include "platform/Error.h"
#include "tests/fixtures/ShellRecorder.h"
#include "tests/fixtures/TempDir.h"

#include <QFile>
#include <QFileDevice>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
QByteArray goldenHelp()
{
    QFile f(QStringLiteral(CORVINEL_MAINT_TEST_DATA "/help.txt"));
    // A missing reference file fails the test here but still returns an empty array, so the
    // comparison that follows fails too.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}
} // namespace

TEST(HelpFile, IsWrittenByteForByteAndOpened)
{
    fixtures::TempDir dir;
    fixtures::ShellRecorder shell;
    ShowHelpFile(dir.folder());
    EXPECT_EQ(dir.read(QStringLiteral("help.txt")), goldenHelp());
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_TRUE(shell.opened[0].endsWith(QStringLiteral("help.txt")));
    EXPECT_TRUE(QFile::exists(shell.opened[0]));
}

TEST(HelpFile, EveryPressRewritesAnEditedCopyAndOpensAgain)
{
    fixtures::TempDir dir;
    fixtures::ShellRecorder shell;
    ShowHelpFile(dir.folder());
    ASSERT_TRUE(dir.write(QStringLiteral("help.txt"), "my own notes\r\n"));
    ShowHelpFile(dir.folder());
    EXPECT_EQ(dir.read(QStringLiteral("help.txt")), goldenHelp());
    EXPECT_EQ(shell.opened.size(), 2);
}

TEST(HelpFile, UnwritableFolderThrowsAndOpensNothing)
{
    fixtures::TempDir dir;
    // Owner read and execute only, so no file can be created in the folder; full permissions are
    // given back at the end so the temporary folder can be removed.
    QFile::setPermissions(dir.path(QString()), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    fixtures::ShellRecorder shell;
    // Root writes into read-only folders, so as root the write is tried as user nobody.
    const bool asNobody = geteuid() == 0;
    if (asNobody) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    EXPECT_THROW(ShowHelpFile(dir.folder()), FileError);
    // If the user cannot be switched back, the process is stopped rather than letting every later
    // test run as nobody.
    if (asNobody && seteuid(0) != 0)
        std::abort();
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_FALSE(dir.exists(QStringLiteral("help.txt")));
    QFile::setPermissions(dir.path(QString()),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(HelpFile, FullDiskKeepsTheEarlierFileAndOpensNothing)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(dir.write(QStringLiteral("help.txt"), "earlier"));
    fixtures::ShellRecorder shell;
    {
        // The size limit holds only inside this block; the expected FileError together with the
        // untouched "earlier" content shows that a failed write leaves the previous file in place.
        fixtures::FileSizeLimit limit(100);
        EXPECT_THROW(ShowHelpFile(dir.folder()), FileError);
    }
    EXPECT_EQ(dir.read(QStringLiteral("help.txt")), QByteArray("earlier"));
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST(Links, AddSiteMailIsAPlainTextMailtoLink)
{
    const QString link = AddSiteMailLink(QStringLiteral("help@example.org"));
    EXPECT_TRUE(link.startsWith(
        QStringLiteral("mailto:help@example.org?subject=REQUEST FOR FREE ADD NEW SITE IN LIST&body=")))
        << qPrintable(link);
    // Six is the length of "&body=", so body is everything after that marker.
    const QString body = link.mid(link.indexOf(QStringLiteral("&body=")) + 6);
    EXPECT_FALSE(body.isEmpty());
    // Without '&' or '%' the body is neither split into further parameters nor percent-encoded.
    EXPECT_FALSE(body.contains(QLatin1Char('&')));
    EXPECT_FALSE(body.contains(QLatin1Char('%')));
}

TEST(Links, BothOpenThroughTheShell)
{
    fixtures::ShellRecorder shell;
    OpenVersionHistory(QStringLiteral("updates.example.org"));
    OpenAddSiteMail(QStringLiteral("help@example.org"));
    ASSERT_EQ(shell.opened.size(), 2);
    EXPECT_EQ(shell.opened[0],
              QStringLiteral("http://updates.example.org/download/versionhistoryforargentleaf.txt"));
    EXPECT_EQ(shell.opened[1], AddSiteMailLink(QStringLiteral("help@example.org")));
}
