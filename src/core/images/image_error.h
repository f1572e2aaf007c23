#pragma once

#include "core/common/error.h"

#include "korvane_app_export.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane {

// A failure of the image service or of an upload around it. The message (detail()) is the
// Russian text the chat shows; error() is the service's own code when it named one. Never holds
// a key, a signature or a delete token.
class KORVANE_APP_EXPORT ImageError : public Error {
public:
    explicit ImageError(QString detail, std::optional<QString> code = std::nullopt);
    ~ImageError() override;

    const QString& detail() const noexcept { return message(); }
    const std::optional<QString>& error() const noexcept { return m_code; }

    // The error of an answer the service gave with an unexpected status: the text of a code it
    // named when the code is known, else its own detail, else "сервер ответил " and the status.
    static ImageError fromResponse(int status, const QByteArray& body);

private:
    std::optional<QString> m_code;
};

} // namespace korvane
