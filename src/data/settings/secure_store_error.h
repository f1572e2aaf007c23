#pragma once

#include "core/common/error.h"

#include "korvane_app_export.h"

namespace korvane {

// The keychain could not do what was asked. The message is the Russian text for the user; the
// keychain library's own words are kept apart for the journal. Neither ever holds a secret.
class KORVANE_APP_EXPORT SecureStoreError : public Error {
public:
    enum class Reason {
        NoService, // no secret service answers
        Locked, // the keychain is locked or access was refused
        Failed, // anything else
    };

    SecureStoreError(Reason reason, QString detail = {});
    ~SecureStoreError() override;

    Reason reason() const { return m_reason; }
    const QString& detail() const { return m_detail; }

    static QString textFor(Reason reason);

private:
    Reason m_reason;
    QString m_detail;
};

} // namespace korvane
