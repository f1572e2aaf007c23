/*
 * Builds the errors for unreadable mirror data; notText names the key in the message but not the
 * value found.
 */
#include "mirror/mirror_format_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

MirrorFormatError::MirrorFormatError(QString message)
    : Error(std::move(message))
{
}

MirrorFormatError::~MirrorFormatError() = default;

MirrorFormatError MirrorFormatError::notText(QStringView key)
{
    return MirrorFormatError(u"данные зеркала не прочитаны: поле «%1» не текст"_s.arg(key));
}

} // namespace korvane
