/*
 * Builds the error text from the message's type name and keeps the bare name too, so handlers need
 * not parse the text.
 */
#include "core/proto/malformed_message_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

MalformedMessageError::MalformedMessageError(const QString& typeName)
    : Error(u"не удалось разобрать сообщение %1"_s.arg(typeName))
    , m_typeName(typeName)
{
}

MalformedMessageError::~MalformedMessageError() = default;

} // namespace korvane
