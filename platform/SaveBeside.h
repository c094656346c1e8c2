#pragma once

#include <QString>

// Creates a new empty file in 'folder' named prefix + six random letters or digits + suffix, a
// name no file there had, with the mode any new file gets (0666 less the umask). Returns its
// path; on failure an empty string and a readable reason in *error. Any thread.
QString CreateUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                         QString* error = nullptr);

// A save for writers that open their output by name (libzip, libxlsxwriter), behaving as QSaveFile
// does: they write path(), a new hidden file beside the target, and commit() flushes it to disk
// and renames it over the target, so a failure midway leaves an earlier file of that name as it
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
