#include "core/common/error.h"

namespace korvane {

Error::Error(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

Error::~Error() = default;

const char* Error::what() const noexcept { return m_utf8.constData(); }

} // namespace korvane
