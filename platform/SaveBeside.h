#pragma once

#include <QString>

// Creates a new empty file in 'folder' named prefix + six random letters or digits + suffix, a
// name no file there had, with the mode any new file gets (0666 less the umask). Returns its
// path; on failure an empty string and a readable reason in *error. Any thread.
QString CreateUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                         QString* error = nullptr);

// The longest file name most file systems take, in bytes.
inline constexpr int kMaxFileNameBytes = 255;
// Writers that save in place themselves (libzip, QSaveFile) put their file beside the one named,
// with this many bytes more (".XXXXXX").
inline constexpr int kWriterSuffixRoom = 7;

// The start of the name of the file written beside 'targetName': "." + the name + ".", or, when
// that name with its six random letters would leave no room for a writer's own suffix, the
// short ".corvinel-", so a copy under a long but legal name can still be saved.
QString BesidePrefix(const QString& targetName);

// A save for writers that open their output by name (libzip, libxlsxwriter), behaving as QSaveFile
// does: they write path(), a new hidden file beside the target (named by BesidePrefix), and commit() flushes
// it to disk and renames it over the target, so a failure midway leaves an earlier file of that name as it
// was. The saved file gets the mode QSaveFile gives: the replaced file's permissions, or the mode
// any new file gets (0666 less the umask) when there was none. Until commit() succeeds the file
// beside is removed with the object. One thread uses one object.
class SaveBeside
{
public:
    explicit SaveBeside(const QString& target);
    ~SaveBeside();
    SaveBeside(const SaveBeside&) = delete;
    SaveBeside& operator=(const SaveBeside&) = delete;

    // Creates the empty file beside the target; false with a readable reason in *error.
    bool open(QString* error = nullptr);
    // The file to write, empty before a successful open() and after commit().
    const QString& path() const { return m_path; }
    // Renames the written file over the target; false with a readable reason in *error, the
    // target then untouched.
    bool commit(QString* error = nullptr);

private:
    QString m_target;
    QString m_path;
};
