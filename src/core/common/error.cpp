#include "core/common/error.h"

using namespace Qt::StringLiterals;

namespace korvane {

Error::Error(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

Error::~Error() = default;

const char* Error::what() const noexcept { return m_utf8.constData(); }

QString errorMessage(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return u"неизвестная ошибка"_s;
}

} // namespace korvane
