/*
 * Builds the Debian package once per test program with cpack, unpacks it, and checks it from the
 * outside. The checks cover its file list, owners and modes, its Depends field against the
 * libraries the main program links, and its menu entry and metainfo against their validators; the
 * installed programs are also run from the unpacked tree. The Package fixture's SetUpTestSuite
 * fills the shared statics before any test runs. A build or unpack failure is kept in s_error, and
 * SetUp turns it into a failure of every test. The last test starts the window program through
 * ProgramRun in three folder layouts and checks where its help and settings files land across two
 * starts.
 */
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/QtPrinters.h"
#include "tests/fixtures/TempDir.h"
#include "tests/packaging/ProgramRun.h"

#include "Deployment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace packagingtest {

using namespace std::chrono_literals;

// Names the desktop entry, metainfo and icon files, so every path check below follows
// Deployment::AppId.
const QString kAppId = QString::fromLatin1(Deployment::AppId);

// Loaded at run time, so only named by hand in the package.
const QStringList kPluginPackages = {QStringLiteral("libqt6sql6-mysql"), QStringLiteral("libqt6sql6-odbc"),
                                     QStringLiteral("libqt6sql6-sqlite"), QStringLiteral("qt6-qpa-plugins"),
                                     QStringLiteral("libqt6svg6")};

// Skipping empty parts means a trailing newline in tool output adds no empty entry.
QStringList Lines(const QByteArray& text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Package names of a Depends field, alternatives included, without versions.
QSet<QString> DependedPackages(const QString& field)
{
    // For example "libc6 (>= 2.34), liba | libb" gives libc6, liba and libb: splitting at both ','
    // and '|' keeps alternatives, and taking the first space-separated word drops the version.
    QSet<QString> names;
    for (const QString& item : field.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts))
        names.insert(item.trimmed().section(QLatin1Char(' '), 0, 0));
    return names;
}

// Width and height from a PNG file's header.
std::pair<int, int> PngSize(const QString& path)
{
    // Returns {0, 0} for an unreadable, short or non-PNG file, which never equals a real icon
    // size.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The 8-byte PNG signature is followed by the IHDR chunk's 4-byte length and 4-byte type, so
    // the width sits at byte 16 and the height at byte 20, each a big-endian 32-bit value.
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG"))
        return {};
    // The uchar casts keep bytes of 0x80 and above from sign-extending; for example bytes 00 00 01
    // 00 give 256.
    auto at = [&](int i) {
        return (uchar(head[i]) << 24) | (uchar(head[i + 1]) << 16) | (uchar(head[i + 2]) << 8) |
               uchar(head[i + 3]);
    };
    return {int(at(16)), int(at(20))};
}

QString ReadText(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty string, so the callers' contains and startsWith checks
    // then fail instead of crashing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    // Truncate lets a shorter text fully replace the old content; the result is false when opening
    // fails or write reports -1.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

QStringList FilesIn(const QString& folder)
{
    // Hidden files are included and names are sorted, so two listings of an unchanged folder
    // compare equal with ==.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The package built from this build tree and unpacked once per test program.
class Package : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The temporary tree lives until TearDownTestSuite and holds the package, its unpacked
        // root and every folder the tests create.
        s_dir = std::make_unique<fixtures::TempDir>();
        // User nobody walks this tree in the read-only start.
        chmod(QFile::encodeName(s_dir->path(QString())).constData(), 0755);
        // Exactly one .deb must result in out, because s_deb takes the single name found there.
        const ToolResult built =
            RunTool(QStringLiteral(CORVINEL_CPACK),
                    {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                     QStringLiteral(CORVINEL_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                     s_dir->path(QStringLiteral("out"))});
        const QStringList debs =
            QDir(s_dir->path(QStringLiteral("out"))).entryList({QStringLiteral("*.deb")});
        // On failure the method returns early and leaves s_deb and s_root empty; SetUp then fails
        // each test with this text.
        if (built.exitCode != 0 || debs.size() != 1) {
            s_error = QString::fromUtf8("cpack failed:\n" + built.out + built.err);
            return;
        }
        s_deb = s_dir->path(QStringLiteral("out/") + debs[0]);
        s_root = s_dir->path(QStringLiteral("root"));
        // dpkg-deb -x only extracts the file tree, without running maintainer scripts, into root,
        // which becomes s_root for the path checks and the programs started below.
        const ToolResult unpacked =
            RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_deb, s_root});
        if (unpacked.exitCode != 0)
            s_error = QString::fromUtf8("dpkg-deb -x failed:\n" + unpacked.err);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a missing
    // package.
    void SetUp() override
    {
        if (!s_error.isEmpty())
            GTEST_FAIL() << s_error.toStdString();
    }

    // Reads one control field of the built package, such as Package or Depends, trimming
    // dpkg-deb's trailing newline.
    static QString debField(const QString& field)
    {
        return QString::fromUtf8(
                   RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), s_deb, field}).out)
            .trimmed();
    }

    // Shared by every test in the suite; s_dir owns the temporary tree, and resetting it ends that
    // tree's lifetime.
    static inline std::unique_ptr<fixtures::TempDir> s_dir;
    static inline QString s_error;
    static inline QString s_deb;
    static inline QString s_root;
};

TEST_F(Package, HoldsTheProgramItsMenuEntryIconsAndMetainfoAndNothingElse)
{
    const QString arch =
        QString::fromUtf8(RunTool(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out)
            .trimmed();
    // The expected file name is corvinel_<version>_<arch>.deb, with the architecture taken from
    // dpkg on this machine.
    EXPECT_EQ(QFileInfo(s_deb).fileName(), QStringLiteral("corvinel_" CORVINEL_VERSION "_") + arch + ".deb");
    EXPECT_EQ(debField(QStringLiteral("Package")), QStringLiteral("corvinel"));
    EXPECT_EQ(debField(QStringLiteral("Version")), QStringLiteral(CORVINEL_VERSION));

    // Lists every regular file of the package, since directories are left out of the listing
    // below; the equality check therefore fails on any extra or missing file.
    QStringList expected = {QStringLiteral("usr/bin/Corvinel"),
                            QStringLiteral("usr/share/applications/") + kAppId + ".desktop",
                            QStringLiteral("usr/share/metainfo/") + kAppId + ".metainfo.xml",
                            QStringLiteral("usr/share/icons/hicolor/scalable/apps/") + kAppId + ".svg"};
    if (CORVINEL_HAS_SITECHECK)
        expected << QStringLiteral("usr/bin/corvinel-sitecheck");
    // The command-line jobs, their manual and the scheduled jobs' units (shipped, never enabled).
    expected << QStringLiteral("usr/bin/corvinel-run") << QStringLiteral("usr/share/man/man1/corvinel-run.1")
             << QStringLiteral("usr/lib/systemd/user/corvinel-prices@.service")
             << QStringLiteral("usr/lib/systemd/user/corvinel-prices@.timer")
             << QStringLiteral("usr/lib/systemd/user/corvinel-compare@.service")
             << QStringLiteral("usr/lib/systemd/user/corvinel-compare@.timer")
             << QStringLiteral("usr/lib/systemd/user/corvinel-failure-mail@.service")
             << QStringLiteral("usr/lib/corvinel/corvinel-failure-mail");
    // CORVINEL_ICON_SIZES is a space-separated list; for example "48" expects
    // usr/share/icons/hicolor/48x48/apps/<id>.png.
    const QStringList sizes = QStringLiteral(CORVINEL_ICON_SIZES).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& size : sizes)
        expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size, kAppId);
    expected.sort();

    QStringList listed;
    for (const QString& line :
         Lines(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), s_deb}).out)) {
        // Each dpkg-deb -c line has mode, owner/group, size, date, time and path, so at least six
        // fields; owner root/root catches files packaged with the build user's ownership.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(fields.size(), 6) << line.toStdString();
        EXPECT_EQ(fields[1], QStringLiteral("root/root")) << line.toStdString();
        // mid(2) drops the leading "./"; directory entries end with '/' and are not compared.
        const QString path = fields.last().mid(2); // "./usr/..."
        if (!path.endsWith(QLatin1Char('/')))
            listed << path;
        if (path == QStringLiteral("usr/bin/Corvinel")) {
            EXPECT_EQ(fields[0], QStringLiteral("-rwxr-xr-x"));
        }
    }
    listed.sort();
    EXPECT_EQ(listed, expected);

    // Each icon's header must match its folder name; for example, a file in 64x64 must be 64 by 64
    // pixels.
    for (const QString& size : sizes) {
        SCOPED_TRACE(size.toStdString());
        const int side = size.toInt();
        EXPECT_EQ(
            PngSize(s_root + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size, kAppId)),
            std::make_pair(side, side));
    }
}

TEST_F(Package, DependsOnThePackagesOfEveryLibraryTheProgramLinksAndOnItsPlugins)
{
    const QSet<QString> depends = DependedPackages(debField(QStringLiteral("Depends")));
    // Plugins are not linked, so readelf cannot find them; dpkg-query -W exiting 0 shows that the
    // name is a package this machine knows.
    for (const QString& plugin : kPluginPackages) {
        SCOPED_TRACE(plugin.toStdString());
        EXPECT_TRUE(depends.contains(plugin));
        // A real package name: the build machine has it installed.
        EXPECT_EQ(RunTool(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), plugin}).exitCode, 0);
    }

    // -W keeps lines unwrapped; a NEEDED line such as "(NEEDED) Shared library:
    // [libQt6Widgets.so.6]" gives libQt6Widgets.so.6 through the bracket capture.
    const ToolResult dynamic = RunTool(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"),
                                                                   s_root + "/usr/bin/Corvinel"});
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.err.toStdString();
    const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
    QStringList libraries;
    for (const QString& line : Lines(dynamic.out)) {
        const QRegularExpressionMatch m = needed.match(line);
        if (m.hasMatch())
            libraries << m.captured(1);
    }
    // Proves the regex matched at all; otherwise the loop below would pass with no libraries.
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Widgets.so.6")))
        << fixtures::Std(libraries.join(' '));
    for (const QString& library : libraries) {
        SCOPED_TRACE(library.toStdString());
        // Lines look like "libfoo1:amd64, libfoo1:i386: /usr/lib/x/libfoo.so.1". The text before
        // ": " is split at ", ", and each ":arch" suffix is cut, giving libfoo1.
        const ToolResult owner =
            RunTool(QStringLiteral("dpkg"), {QStringLiteral("-S"), QStringLiteral("*/") + library});
        ASSERT_EQ(owner.exitCode, 0) << owner.err.toStdString();
        QSet<QString> owners;
        for (const QString& line : Lines(owner.out))
            for (const QString& name : line.section(QStringLiteral(": "), 0, 0).split(QStringLiteral(", ")))
                owners.insert(name.section(QLatin1Char(':'), 0, 0));
        // One owner in Depends is enough, because a library path may belong to several packages.
        EXPECT_TRUE(owners.intersects(depends))
            << "owned by " << fixtures::Std(owners.values().join(' ')) << ", not in Depends";
    }
}

TEST_F(Package, UnpackedProgramFindsAllItsLibraries)
{
    // ldd resolves against the system's installed libraries; the libQt6Sql check shows that it
    // really listed the program's dependencies.
    const ToolResult ldd = RunTool(QStringLiteral("ldd"), {s_root + "/usr/bin/Corvinel"});
    EXPECT_EQ(ldd.exitCode, 0) << ldd.err.toStdString();
    EXPECT_FALSE(ldd.out.contains("not found")) << ldd.out.toStdString();
    EXPECT_TRUE(ldd.out.contains("libQt6Sql.so.6")) << ldd.out.toStdString();
}

TEST_F(Package, MenuEntryAndMetainfoPassTheirValidatorsAndNameTheInstalledFiles)
{
    const QString entry = s_root + "/usr/share/applications/" + kAppId + ".desktop";
    const QString metainfo = s_root + "/usr/share/metainfo/" + kAppId + ".metainfo.xml";

    // desktop-file-validate must print nothing at all, so even hints fail, while appstreamcli only
    // needs exit code 0; --no-net keeps it from checking anything online.
    const ToolResult desktop = RunTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(desktop.exitCode, 0);
    EXPECT_EQ(desktop.out + desktop.err, QByteArray()) << "warnings or hints";
    const ToolResult appstream = RunTool(QStringLiteral("appstreamcli"),
                                         {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.out.toStdString() << appstream.err.toStdString();

    const QString entryText = ReadText(entry);
    // MultilineOption lets ^ match at any line start, and the capture stops at the first space, so
    // arguments after the program name are ignored.
    const QRegularExpression exec(QStringLiteral("^Exec=(\\S+)"), QRegularExpression::MultilineOption);
    const QString program = exec.match(entryText).captured(1);
    // The Exec program and the metainfo's binary below must both name this executable in the
    // unpacked usr/bin.
    EXPECT_TRUE(QFileInfo(s_root + "/usr/bin/" + program).isExecutable()) << program.toStdString();
    EXPECT_TRUE(entryText.contains(QStringLiteral("\nIcon=") + kAppId + '\n'));

    const QString metainfoText = ReadText(metainfo);
    EXPECT_TRUE(metainfoText.contains(QStringLiteral("<id>") + kAppId + "</id>"));
    EXPECT_TRUE(
        metainfoText.contains(QStringLiteral("<launchable type=\"desktop-id\">") + kAppId + ".desktop<"));
    EXPECT_TRUE(metainfoText.contains(QStringLiteral("<binary>") + program + "</binary>"));
    EXPECT_TRUE(metainfoText.contains(QStringLiteral("<release version=\"" CORVINEL_VERSION "\"")));
}

// The command-line program runs from the package on a real catalogue: no display, no window library.
TEST_F(Package, InstalledRunToolTellsItsVersionAndWritesTables)
{
    const QString tool = s_root + "/usr/bin/corvinel-run";
    const ToolResult version = RunTool(tool, {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0) << version.err.constData();
    EXPECT_EQ(version.out, QByteArray("corvinel-run " CORVINEL_VERSION "\n"));
    // Neither Widgets nor Gui may be linked, so the tool runs where no display exists.
    const ToolResult libraries = RunTool(QStringLiteral("ldd"), {tool});
    EXPECT_FALSE(libraries.out.contains("libQt6Widgets")) << libraries.out.constData();
    EXPECT_FALSE(libraries.out.contains("libQt6Gui")) << libraries.out.constData();

    // One language, one supplier, one text, one trade group and one part are enough for a
    // single-row table for the brand.
    const cataloguetest::TestCatalogue catalogue = cataloguetest::CreateCatalogue(QStringLiteral("package"));
    catalogue.exec(
        {"INSERT INTO LANGUAGES VALUES (4,'en')", "INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (1,'Zeta')",
         "INSERT INTO DATATEXT VALUES (100,'Brake pad')", "INSERT INTO TRADEGROUPS VALUES (10,4,100)",
         "INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) VALUES (21,1,10,'Z 1','Z1')"});
    const fixtures::MariaDbInfo& server = fixtures::MariaDb();
    QUrl address;
    address.setScheme(QStringLiteral("mysql"));
    address.setHost(server.host);
    address.setPort(server.port);
    address.setUserName(catalogue.account.user);
    address.setPassword(catalogue.account.password);
    // toString(FullyEncoded) below percent-encodes any special characters in the user and
    // password, so the program gets a parsable address.
    address.setPath(QLatin1Char('/') + catalogue.database);
    const QString home = s_dir->path(QStringLiteral("home-run"));
    const QString tables = s_dir->path(QStringLiteral("tables"));
    QDir().mkpath(home);
    QDir().mkpath(tables);
    QProcess run;
    // A default-constructed environment holds only the three values inserted, so there is no
    // DISPLAY and no PATH.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("CORVINEL_CATALOGUE"), address.toString(QUrl::FullyEncoded));
    run.setProcessEnvironment(environment);
    run.start(tool, {QStringLiteral("tables"), QStringLiteral("--brands"), QStringLiteral("zeta"),
                     QStringLiteral("--folder"), tables});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
    // The brand is given as "zeta" but the table is named ZETA.csv, and standard output carries
    // the path of each table written.
    EXPECT_EQ(run.readAllStandardOutput(), (tables + "/ZETA.csv\n").toUtf8());
    QFile table(tables + "/ZETA.csv");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EXPECT_EQ(table.readAll(),
              QByteArray("\xEF\xBB\xBF\"artid\";\"manufacturer\";\"reference\";\"name\";\"price\"\r\n"
                         "21;\"Zeta\";=\"Z 1\";\"Brake pad\";0\r\n"));
    // HOME must still lack a settings file after the run, because the tool only reads settings.
    EXPECT_FALSE(QFile::exists(home + "/.local/share/Corvinel/Tesmarin.ini")) << "the settings are only read";

    // The scheduled job runs the installed program with the job file named by the instance.
    const QString service = ReadText(s_root + "/usr/lib/systemd/user/corvinel-prices@.service");
    EXPECT_TRUE(service.contains(
        QStringLiteral("\nExecStart=/usr/bin/corvinel-run --job %E/corvinel/jobs/%i.job\n")));
    const QString timer = ReadText(s_root + "/usr/lib/systemd/user/corvinel-prices@.timer");
    // OnCalendar and RandomizedDelaySec are matched by prefix only, so their values may change.
    for (const char* line :
         {"\nOnCalendar=", "\nPersistent=true\n", "\nRandomizedDelaySec=", "\nWantedBy=timers.target\n"})
        EXPECT_TRUE(timer.contains(QString::fromLatin1(line))) << line;
}

#if CORVINEL_HAS_SITECHECK
// The template check tells which sites file it read: a deployment's beside the installed programs,
// until the user has a copy of their own.
TEST_F(Package, ShippedSitesFileBesideTheProgramUntilTheUserHasOwn)
{
    // When possible, the check runs in an empty network namespace, so nothing from the .invalid
    // hosts below can answer.
    const bool isolate = CanIsolateNetwork();
    const QString home = s_dir->path(QStringLiteral("home-sites"));
    QDir().mkpath(home);
    // Written into the unpacked usr/bin beside the program and removed at the end of the test.
    const QString shipped = s_root + "/usr/bin/Sites.json";
    const QString own = home + "/.local/share/Corvinel/Sites.json";
    ASSERT_TRUE(WriteText(shipped, QStringLiteral(R"({ "91": { "host": "http://shipped.invalid" } })")));
    QDir().mkpath(QFileInfo(own).path());

    const struct
    {
        const char* name;
        bool ownCopy;
        QString expected;
    } cases[] = {{"only the shipped file", false, shipped}, {"the user's copy too", true, own}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ownCopy) {
            ASSERT_TRUE(WriteText(own, QStringLiteral(R"({ "91": { "host": "http://own.invalid" } })")));
        }
        QProcess check;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        check.setProcessEnvironment(environment);
        // Merged channels let readAll see the "Sites file:" line whichever stream it is written
        // to.
        check.setProcessChannelMode(QProcess::MergedChannels);
        if (isolate)
            check.setChildProcessModifier([] {
                if (unshare(CLONE_NEWNET) != 0)
                    _exit(125);
            });
        check.start(s_root + "/usr/bin/corvinel-sitecheck",
                    {QStringLiteral("91"), QStringLiteral("BRAND"), QStringLiteral("123")});
        ASSERT_TRUE(check.waitForFinished(60000));
        const QString output = QString::fromUtf8(check.readAll());
        // The space after the path makes a longer name that merely starts with the expected path
        // fail.
        EXPECT_TRUE(output.startsWith(QStringLiteral("Sites file: ") + c.expected + " "))
            << output.toStdString();
    }
    QFile::remove(shipped);
}
#endif

// Where each kind of copy keeps its files, seen from the outside: started, closed by SIGTERM, its
// settings changed as the user would, started and closed again.
TEST_F(Package, ProgramKeepsItsFilesInTheRightFolderAcrossRestarts)
{
    const bool isolate = CanIsolateNetwork();
    // 3306 is the usual MySQL/MariaDB port; without a namespace of its own, the program's
    // catalogue connection could reach a real server there.
    if (!isolate && SomethingListensOn(3306))
        GTEST_SKIP()
            << "a server on 127.0.0.1:3306 may answer the start-up, and this machine cannot give the "
               "program a network of its own";

    const QString base = s_dir->path(QStringLiteral("starts"));
    // The returned path ends in '/', so later concatenations such as home +
    // ".local/share/Corvinel/" form valid paths.
    auto makeFolder = [](const QString& path, mode_t mode) {
        QDir().mkpath(path);
        chmod(QFile::encodeName(path).constData(), mode);
        return path + QLatin1Char('/');
    };
    auto copyProgram = [&](const QString& folder) {
        makeFolder(folder, 0755);
        // Copies the build tree's program into a fresh folder, so it is not under the unpacked
        // usr/bin.
        QFile::copy(QStringLiteral(CORVINEL_PROGRAM), folder + "/Corvinel");
        return folder + "/Corvinel";
    };

    // expectedFolder is where help.txt and Tesmarin.ini must appear; a non-empty dataHome becomes
    // XDG_DATA_HOME.
    struct Layout
    {
        const char* name;
        QString executable;
        QString home;
        QString dataHome;
        QString expectedFolder;
        bool asNobody = false;
    };
    QList<Layout> layouts;
    {
        const QString home = makeFolder(base + "/home-installed", 0700);
        layouts.append({"installed package, even run by root", s_root + "/usr/bin/Corvinel", home, QString(),
                        home + ".local/share/Corvinel/"});
    }
    {
        const QString home = makeFolder(base + "/home-portable", 0700);
        const QString program = copyProgram(base + "/portable");
        layouts.append({"portable copy in a writable folder", program, home, QString(), base + "/portable/"});
    }
    {
        const QString home = makeFolder(base + "/home-readonly", 0700);
        // Only root can chown; giving the home to uid and gid 65534, the ids ProgramRun drops to,
        // lets the program write there once it runs as nobody.
        if (geteuid() == 0)
            chown(QFile::encodeName(home).constData(), 65534, 65534);
        const QString program = copyProgram(base + "/readonly");
        // Mode 0555 keeps the copy from writing beside itself, so its files must go under
        // XDG_DATA_HOME/Corvinel.
        chmod(QFile::encodeName(base + "/readonly").constData(), 0555);
        layouts.append({"portable copy in a read-only folder", program, home, home + "data",
                        home + "data/Corvinel/", true});
    }

    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const ProgramRun::Options options{layout.executable, layout.home, layout.dataHome, layout.asNobody,
                                          isolate};
        const QString executableFolder = QFileInfo(layout.executable).absolutePath() + '/';
        // This snapshot, taken before any start, lets the check after the first run catch any new
        // file beside the executable.
        const QStringList installed = FilesIn(executableFolder);
        const QString help = layout.expectedFolder + "help.txt";
        const QString settings = layout.expectedFolder + "Tesmarin.ini";
        {
            // The scope ends each run before its files are read; the destructor also kills the
            // program when an ASSERT leaves the test early.
            ProgramRun first(options);
            // help.txt appearing shows the program has started up; terminate must then see exit
            // code 0 after SIGTERM.
            ASSERT_TRUE(first.waitForFile(help, 10s)) << first.output().toStdString();
            ASSERT_TRUE(first.terminate(30s)) << first.output().toStdString();
        }
        EXPECT_TRUE(ReadText(help).startsWith(QStringLiteral("********CORVINEL *********\r\n")));
        const QString saved = ReadText(settings);
        // The edits below rely on the first run having saved exactly this ColThreads line.
        ASSERT_TRUE(saved.contains(QStringLiteral("\r\nColThreads=5\r\n"))) << saved.toStdString();

        // When the files belong elsewhere, the executable's folder must be unchanged; when they
        // belong beside the executable, nothing may appear under HOME.
        if (executableFolder != layout.expectedFolder) {
            EXPECT_EQ(FilesIn(executableFolder), installed) << "written beside the executable";
        } else {
            EXPECT_FALSE(QFileInfo::exists(layout.home + ".local/share/Corvinel"));
        }

        // The user's changes, as the next start reads them.
        QString changed = saved;
        changed.replace(QStringLiteral("\r\nColThreads=5\r\n"), QStringLiteral("\r\nColThreads=7\r\n"));
        // If the saved file lacks this exact empty FolderForFiles line, the replace does nothing
        // and the check at the end fails.
        changed.replace(QStringLiteral("\r\nFolderForFiles=\r\n"),
                        QStringLiteral("\r\nFolderForFiles=/srv/parts\r\n"));
        ASSERT_TRUE(WriteText(settings, changed));
        // Removing help.txt makes waitForFile wait for the second run to write it again, instead
        // of returning at once.
        QFile::remove(help);
        {
            ProgramRun second(options);
            ASSERT_TRUE(second.waitForFile(help, 10s)) << second.output().toStdString();
            ASSERT_TRUE(second.terminate(30s)) << second.output().toStdString();
        }
        // The second run saves on close, so it must keep the user's edited values rather than
        // write defaults over them.
        const QString kept = ReadText(settings);
        EXPECT_TRUE(kept.contains(QStringLiteral("\r\nColThreads=7\r\n"))) << kept.toStdString();
        EXPECT_TRUE(kept.contains(QStringLiteral("\r\nFolderForFiles=/srv/parts\r\n"))) << kept.toStdString();
    }
    chmod(QFile::encodeName(base + "/readonly").constData(), 0755); // so the folder can be removed
}

} // namespace packagingtest
