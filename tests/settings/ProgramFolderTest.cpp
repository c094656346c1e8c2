#include "settings/SettingsFiles.h"
#include "tests/fixtures/QtPrinters.h"
#include "tests/fixtures/TempDir.h"

#include "Deployment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace settingstest {

constexpr uid_t kNobody = 65534;

// A temporary tree that user nobody may walk: <root>/<exe>/ for the executable and <root>/home/
// (writable by anyone) under which the per-user folder is made.
class FolderTree
{
public:
    explicit FolderTree(const QString& executableFolder)
    {
        chmod(QFile::encodeName(m_dir.path(QString())).constData(), 0755);
        QDir(m_dir.path(QString())).mkpath(executableFolder);
        QDir(m_dir.path(QString())).mkpath(QStringLiteral("home"));
        chmod(QFile::encodeName(m_dir.path(QStringLiteral("home"))).constData(), 0777);
        m_executable = m_dir.path(executableFolder) + QLatin1Char('/');
    }
    QString executableFolder() const { return m_executable; }
    QString userFolder() const { return m_dir.path(QStringLiteral("home/.local/share/Corvinel/")); }
    QString path(const QString& name) const { return m_dir.path(name); }
    bool write(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(m_dir.path(name)).path());
        return m_dir.write(name, bytes);
    }

private:
    fixtures::TempDir m_dir;
    QString m_executable;
};

// Root may write into any folder, so the decision for a read-only one is taken as user nobody.
QString ChooseAsUserWithoutRootRights(const FolderTree& tree)
{
    const bool asNobody = geteuid() == 0;
    if (asNobody && seteuid(kNobody) != 0)
        return QStringLiteral("(could not become nobody)");
    const QString chosen = ChooseProgramFolder(tree.executableFolder(), tree.userFolder());
    if (asNobody && seteuid(0) != 0)
        std::abort();
    return chosen;
}

TEST(ProgramFolder, WritableExecutableFolderKeepsEverythingBesideTheProgram)
{
    const FolderTree tree(QStringLiteral("Corvinel"));
    EXPECT_EQ(ChooseProgramFolder(tree.executableFolder(), tree.userFolder()), tree.executableFolder());
    EXPECT_FALSE(QFileInfo::exists(tree.userFolder())) << "per-user folder made though not used";
}

TEST(ProgramFolder, ReadOnlyExecutableFolderGivesTheUsersOwnFolderCreatedPrivate)
{
    const FolderTree tree(QStringLiteral("opt/corvinel"));
    chmod(QFile::encodeName(tree.executableFolder()).constData(), 0555);

    EXPECT_EQ(ChooseAsUserWithoutRootRights(tree), tree.userFolder());
    const QFileInfo made(tree.userFolder());
    ASSERT_TRUE(made.isDir());
    EXPECT_EQ(made.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    if (geteuid() == 0) {
        EXPECT_EQ(made.ownerId(), kNobody);
    }

    // A second start finds the folder there and keeps it.
    ASSERT_TRUE(tree.write(QStringLiteral("home/.local/share/Corvinel/Tesmarin.ini"), "[SETTINGDATA]\r\n"));
    EXPECT_EQ(ChooseAsUserWithoutRootRights(tree), tree.userFolder());
    EXPECT_TRUE(QFileInfo::exists(tree.userFolder() + QStringLiteral("Tesmarin.ini")));
}

TEST(ProgramFolder, InstalledProgramUsesTheUsersFolderEvenWhereItCouldWrite)
{
    // What 'cmake --install' lays out: bin/ beside share/applications/ with our entry. Root, or a
    // user who installed into a prefix of their own, could write into bin/ but must not.
    const FolderTree tree(QStringLiteral("prefix/bin"));
    ASSERT_TRUE(tree.write(QStringLiteral("prefix/share/applications/") + QLatin1String(Deployment::AppId) +
                               QStringLiteral(".desktop"),
                           "[Desktop Entry]\n"));
    EXPECT_EQ(ChooseProgramFolder(tree.executableFolder(), tree.userFolder()), tree.userFolder());
    EXPECT_TRUE(QFileInfo(tree.userFolder()).isDir());

    // Another program's entry there says nothing about us.
    const FolderTree other(QStringLiteral("prefix/bin"));
    ASSERT_TRUE(other.write(QStringLiteral("prefix/share/applications/org.example.Other.desktop"), "x"));
    EXPECT_EQ(ChooseProgramFolder(other.executableFolder(), other.userFolder()), other.executableFolder());
}

TEST(ProgramFolder, FilesOfTheRunGoIntoTheChosenFolder)
{
    // The test program's own folder is writable and not installed: a portable program.
    EXPECT_EQ(ProgramFolder(), ExecutableFolder());
    EXPECT_EQ(ExecutableFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    EXPECT_EQ(BrandCachePath(), ProgramFolder() + QStringLiteral("ListOfBrands.ini"));
    EXPECT_EQ(TradeGroupCachePath(QStringLiteral("en"), QStringLiteral("1/2")),
              ProgramFolder() + QStringLiteral("ListOfTradeGroup[en][12].ini"));
    EXPECT_EQ(MaintenanceSettingsPath(), ProgramFolder() + QStringLiteral("Marrowgate.ini"));
}

TEST(ShippedFiles, TheUsersCopyFirstThenTheOneBesideTheExecutable)
{
    const FolderTree tree(QStringLiteral("bin"));
    const QString user = tree.path(QStringLiteral("home/"));
    const QString exe = tree.executableFolder();
    ASSERT_TRUE(tree.write(QStringLiteral("bin/Marrowgate.ini"), "[ConToTD]\r\n"));
    ASSERT_TRUE(tree.write(QStringLiteral("bin/Sites.json"), "{}"));
    ASSERT_TRUE(tree.write(QStringLiteral("home/Sites.json"), "{}"));

    const struct
    {
        const char* name;
        QString expected;
    } cases[] = {
        {"Sites.json", user + QStringLiteral("Sites.json")},        // the user's copy wins
        {"Marrowgate.ini", exe + QStringLiteral("Marrowgate.ini")}, // shipped only
        {"Missing.ini", exe + QStringLiteral("Missing.ini")},       // nowhere: where it would be shipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShippedFilePath(QLatin1String(c.name), user, exe), c.expected);
    }
    // A portable program looks in its one folder.
    EXPECT_EQ(ShippedFilePath(QStringLiteral("Sites.json"), exe, exe), exe + QStringLiteral("Sites.json"));
}

} // namespace settingstest
