/*
 * Pairs a keychain failure's reason with its user text, which becomes the Error message, while the
 * library's detail stays in a separate member.
 */
#include "data/settings/secure_store_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

SecureStoreError::SecureStoreError(Reason reason, QString detail)
    : Error(textFor(reason))
    , m_reason(reason)
    , m_detail(std::move(detail))
{
}

SecureStoreError::~SecureStoreError() = default;

QString SecureStoreError::textFor(Reason reason)
{
    switch (reason) {
    case Reason::NoService:
        return u"Защищённое хранилище недоступно: служба секретов не отвечает"_s;
    case Reason::Locked:
        return u"Защищённое хранилище заблокировано"_s;
    // Shares the general text after the switch, which also covers a value outside the enum.
    case Reason::Failed:
        break;
    }
    return u"Ошибка защищённого хранилища"_s;
}

} // namespace korvane
