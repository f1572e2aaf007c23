/*
 * Pairs each refusal reason with its fixed text. The constructor is private, so new errors come
 * from the three factories and a reason cannot be given the text of another.
 */
#include "data/mesh/node_action_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

NodeActionError::NodeActionError(Reason reason, QString message)
    : Error(std::move(message))
    , m_reason(reason)
{
}

NodeActionError::~NodeActionError() = default;

NodeActionError NodeActionError::notConnected()
{
    return NodeActionError(Reason::notConnected, u"нет соединения с нодой"_s);
}

NodeActionError NodeActionError::noOwnPosition()
{
    return NodeActionError(Reason::noOwnPosition, u"у своей ноды нет координат"_s);
}

NodeActionError NodeActionError::ownNodeMissing()
{
    return NodeActionError(Reason::ownNodeMissing, u"своя нода ещё не загружена"_s);
}

} // namespace korvane
