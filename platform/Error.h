#pragma once

// How a failure travels, one rule for the whole program:
// - A failed user action throws: AppError or a subclass, carrying the text the user reads. It is
//   caught in the window's handler (catch (...), then the standard error report) or, failing that,
//   by the application's standard error report around the event loop. Logic code never shows it.
// - A job that runs on a worker thread returns a result struct (HttpPageResult); exceptions do not
//   cross threads.
// - bool plus QString* error only in the platform file helpers (platform/TextFile.h), whose callers
//   turn a false into a FileError.
// Two forms are inherited and kept, because the windows show them as they are:
// - a price job's error text travels in its errorText field and is written into the result row in place
//   of a name (the row shows the supplier's failure beside the others' prices);
// - a failed https fetch gives an empty page (FetchHttpsPage), which the extraction then reads as
//   "no price", the same as a page without one.

#include <QByteArray>
#include <QString>

#include <exception>

// The program's errors are exceptions carrying a user-facing text. typeName() is shown by the
// maintenance functions' error report ("... ErrorType : message]").
class AppError : public std::exception
{
public:
    explicit AppError(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    virtual QString typeName() const { return QStringLiteral("Exception"); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text the user reads for any exception: an AppError's message, else what() in the local 8-bit
// encoding.
inline QString ErrorMessage(const std::exception& error)
{
    const auto* appError = dynamic_cast<const AppError*>(&error);
    return appError ? appError->message() : QString::fromLocal8Bit(error.what());
}

// A file could not be read or written.
class FileError : public AppError
{
public:
    using AppError::AppError;
    QString typeName() const override { return QStringLiteral("EFCreateError"); }
};

// A file could not be opened or read.
class FileOpenError : public FileError
{
public:
    using FileError::FileError;
    QString typeName() const override { return QStringLiteral("EFOpenError"); }
};
