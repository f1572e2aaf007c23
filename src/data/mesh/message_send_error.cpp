/*
 * Builds the refusals of a text through named factories, each of which pairs a reason with its
 * fixed message, so the two cannot drift apart at the places that throw.
 */
#include "data/mesh/message_send_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

MessageSendError::MessageSendError(Reason reason, QString message)
    : Error(std::move(message))
    , m_reason(reason)
{
}

MessageSendError::~MessageSendError() = default;

MessageSendError MessageSendError::notConnected()
{
    return MessageSendError(Reason::notConnected, u"нет соединения с нодой"_s);
}

MessageSendError MessageSendError::tooLong()
{
    return MessageSendError(Reason::tooLong, u"длиннее 200 байт"_s);
}

MessageSendError MessageSendError::blocked(DirectBlock block)
{
    // Every block other than unmessagable is reported as a missing key.
    if (block == DirectBlock::unmessagable)
        return MessageSendError(Reason::unmessagable, u"нода не принимает личные сообщения"_s);
    return MessageSendError(Reason::noKey, u"нет публичного ключа ноды — дождитесь её NodeInfo"_s);
}

} // namespace korvane
