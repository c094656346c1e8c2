#include "platform/SaveBeside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Created by open() with the mode asked for, so the umask applies exactly as to any new file
// without reading it (reading it means setting it, a race with other threads creating files).
QString createFile(const QString& folder, const QString& prefix, const QString& suffix, mode_t mode,
                   QString* error)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QDir dir(folder);
    int lastError = EEXIST;
    for (int attempt = 0; attempt < 100 && lastError == EEXIST; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))]);
        name += suffix;
        const QString path = dir.filePath(name);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        lastError = errno;
    }
    if (error)
        *error = QStringLiteral("Cannot create a file in \"%1\". %2")
                     .arg(QDir::toNativeSeparators(dir.absolutePath()), qt_error_string(lastError));
    return {};
}

} // namespace

QString BesidePrefix(const QString& targetName)
{
    const QString named = QLatin1Char('.') + targetName + QLatin1Char('.');
    // A long name would leave no room for the random letters and a writer's own suffix.
    if (QFile::encodeName(named).size() + 6 + kWriterSuffixRoom <= kMaxFileNameBytes)
        return named;
    return QStringLiteral(".corvinel-");
}

QString CreateUniqueFile(const QString& folder, const QString& prefix, const QString& suffix, QString* error)
{
    return createFile(folder, prefix, suffix, 0666, error);
}

SaveBeside::SaveBeside(const QString& target) : m_target(QFileInfo(target).absoluteFilePath()) {}

SaveBeside::~SaveBeside()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

bool SaveBeside::open(QString* error)
{
    const QFileInfo target(m_target);
    const bool replaces = target.exists();
    // As QSaveFile: private until it has the permissions of the file it replaces.
    m_path = createFile(target.absolutePath(), BesidePrefix(target.fileName()), QString(),
                        replaces ? 0600 : 0666, error);
    if (m_path.isEmpty())
        return false;
    if (replaces && !QFile::setPermissions(m_path, target.permissions())) {
        if (error)
            *error = QStringLiteral("Cannot give \"%1\" the permissions of the file it replaces.")
                         .arg(QDir::toNativeSeparators(m_path));
        QFile::remove(m_path);
        m_path.clear();
        return false;
    }
    return true;
}

bool SaveBeside::commit(QString* error)
{
    if (m_path.isEmpty()) {
        if (error)
            *error =
                QStringLiteral("Nothing was written for \"%1\".").arg(QDir::toNativeSeparators(m_target));
        return false;
    }
    const QByteArray path = QFile::encodeName(m_path);
    // The writers close the file without a sync; without one a crash after the rename may leave
    // an empty file in place of the earlier one.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // QFile::rename does not replace an existing file.
    if (std::rename(path.constData(), QFile::encodeName(m_target).constData()) != 0) {
        if (error)
            *error = QStringLiteral("Cannot replace \"%1\". %2")
                         .arg(QDir::toNativeSeparators(m_target), qt_error_string(errno));
        return false;
    }
    m_path.clear();
    return true;
}
