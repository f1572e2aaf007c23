/*
 * Hands the message to the Error base and adds no state of its own.
 */
#include "mirror/mirror_api_exception.h"

namespace korvane {

MirrorApiException::MirrorApiException(QString message)
    : Error(std::move(message))
{
}

MirrorApiException::~MirrorApiException() = default;

} // namespace korvane
