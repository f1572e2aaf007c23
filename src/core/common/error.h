#pragma once

#include "korvane_app_export.h"

#include <QString>

#include <exception>

namespace korvane {

// Base of every error the application raises on purpose. The message is the Russian text meant
// for the user (toast, empty state or journal line). Exported so that the type can be caught
// outside the library (tests, host).
class KORVANE_APP_EXPORT Error : public std::exception {
public:
    explicit Error(QString message);
    ~Error() override;

    // The user-facing text.
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text of a caught failure: an Error's Russian message, another exception's what() text, or
// "неизвестная ошибка" for anything else. Empty for a null pointer.
KORVANE_APP_EXPORT QString errorMessage(const std::exception_ptr& error);

} // namespace korvane
