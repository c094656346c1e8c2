// The scheduled jobs' units as shipped, and the mail about a failed job, run with a stand-in
// journal and sendmail.
#include "tests/fixtures/QtPrinters.h"
#include "tests/fixtures/TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString Source(const QString& name)
{
    QFile file(QStringLiteral(CORVINEL_PACKAGING_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

void WriteScript(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

TEST(JobUnits, BothTimersKeepTheirRandomDelayAndBothServicesMailAFailure)
{
    for (const char* job : {"prices", "compare"}) {
        SCOPED_TRACE(job);
        const QString timer = Source(QStringLiteral("systemd/corvinel-%1@.timer").arg(job));
        for (const char* line : {"\nRandomizedDelaySec=30min\n", "\nAccuracySec=1us\n", "\nPersistent=true\n",
                                 "\nWantedBy=timers.target\n"})
            EXPECT_TRUE(timer.contains(QString::fromLatin1(line))) << line;
        const QString service = Source(QStringLiteral("systemd/corvinel-%1@.service").arg(job));
        EXPECT_TRUE(service.contains("\nOnFailure=corvinel-failure-mail@%n.service\n"));
    }
    EXPECT_TRUE(Source("systemd/corvinel-compare@.service")
                    .contains("\nExecStart=/usr/bin/corvinel-run compare --list %E/corvinel/jobs/%i.list\n"));
    EXPECT_TRUE(Source("systemd/corvinel-failure-mail@.service")
                    .contains("\nExecStart=/usr/lib/corvinel/corvinel-failure-mail %i\n"));
}

TEST(JobUnits, AFailedJobsJournalIsMailedWhenAnAddressIsSet)
{
    fixtures::TempDir dir;
    // journalctl says what it was asked; sendmail keeps its arguments and the message.
    WriteScript(dir.path("journalctl"),
                "#!/bin/sh\necho \"journal asked: $*\"\necho 'corvinel-run: no request "
                "to the shop succeeded'\n");
    WriteScript(dir.path("sendmail"), "#!/bin/sh\nprintf '%s\\n' \"$*\" > \"$(dirname \"$0\")/args\"\n"
                                      "cat >> \"$(dirname \"$0\")/mail\"\n");
    const struct
    {
        const char* name;
        QByteArray settings;
        bool mailed;
    } cases[] = {
        {"an address", "[SETTINGDATA]\r\nValueFactor=1.2\r\n[ALERTS]\r\nMail = desk@example.org\r\n", true},
        {"no section", "[SETTINGDATA]\r\nValueFactor=1.2\r\n", false},
        {"an empty address", "[ALERTS]\nMail=\n", false},
        {"another section's Mail", "[OTHER]\nMail=desk@example.org\n[ALERTS]\nSubject=x\n", false},
        {"an option for sendmail", "[ALERTS]\nMail=-oQ/tmp\n", false},
        {"two addresses", "[ALERTS]\nMail=a@example.org b@example.org\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.path("mail"));
        ASSERT_TRUE(dir.write("Tesmarin.ini", c.settings));
        QProcess mail;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", dir.folder() + ":" + env.value("PATH"));
        env.insert("CORVINEL_SETTINGS", dir.path("Tesmarin.ini"));
        env.insert("CORVINEL_SENDMAIL", dir.path("sendmail"));
        mail.setProcessEnvironment(env);
        mail.start(QStringLiteral(CORVINEL_PACKAGING_DIR "/corvinel-failure-mail"),
                   {"corvinel-compare@watch.service"});
        ASSERT_TRUE(mail.waitForFinished(30000));
        EXPECT_EQ(mail.exitCode(), 0) << mail.readAllStandardError().constData();
        EXPECT_EQ(dir.exists("mail"), c.mailed);
        if (!c.mailed)
            continue;
        const QString text = QString::fromUtf8(dir.read("mail"));
        EXPECT_EQ(dir.read("args"), QByteArray("-t -oi\n"));
        EXPECT_TRUE(
            text.startsWith("To: desk@example.org\nSubject: Corvinel: the job corvinel-compare@watch.service "
                            "failed\nDate: "))
            << qPrintable(text);
        EXPECT_TRUE(text.contains("\nContent-Type: text/plain; charset=UTF-8\n")) << qPrintable(text);
        EXPECT_TRUE(text.contains("journal asked: --user -u corvinel-compare@watch.service -n 40"))
            << qPrintable(text);
        EXPECT_TRUE(text.contains("no request to the shop succeeded")) << qPrintable(text);
    }
}

} // namespace
