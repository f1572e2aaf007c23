/*
 * Composes the user's text for a failed file operation and keeps the errno beside it.
 */
#include "core/common/file_error.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace korvane {

FileError::FileError(QString message, int errorNumber)
    : Error(std::move(message))
    , m_errorNumber(errorNumber)
{
}

FileError::~FileError() = default;

FileError FileError::fromErrno(const QString& action, const QString& path, int errorNumber)
{
    QString message = action + u" «"_s + QFileInfo(path).fileName() + u'»';
    // Zero means no errno to explain, so the text ends at the closing quote.
    if (errorNumber != 0)
        message += u": "_s + qt_error_string(errorNumber);
    return FileError(std::move(message), errorNumber);
}

} // namespace korvane
