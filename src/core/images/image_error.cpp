/*
 * Turns a refusal of the image service into an exception with a text to show. fromResponse reads
 * an error code and a detail from the JSON body and picks the best message it can, with codeText
 * supplying the wording for known codes. The code travels along with the message, whichever text
 * is chosen.
 */
#include "core/images/image_error.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The comparison is exact and case-sensitive. An unknown code gives none, which lets
    // fromResponse fall back to the service's own detail.
    std::optional<QString> codeText(const QString& code)
    {
        static const struct {
            QStringView code;
            QStringView text;
        } known[] = {
            { u"node_unknown",
                u"Сервис пока не знает вашу ноду: она должна появиться на карте зеркала" },
            { u"bad_signature", u"Подпись не принята — ключ ноды изменился? Попробуйте позже" },
            { u"stale_ts", u"Неверное время на устройстве" },
            { u"no_mac",
                u"Нода ещё не передала свои данные в сеть — подождите и попробуйте позже" },
            { u"banned", u"Загрузка картинок для вас заблокирована" },
            { u"rate_limited", u"Слишком часто, попробуйте позже" },
            { u"not_found", u"Картинки уже нет" },
            { u"too_large", u"Картинка слишком большая" },
            { u"bad_image", u"Файл не похож на картинку" },
            { u"keys_unavailable", u"Сервис временно недоступен" },
        };
        for (const auto& entry : known) {
            if (entry.code == code)
                return entry.text.toString();
        }
        return std::nullopt;
    }

} // namespace

ImageError::ImageError(QString detail, std::optional<QString> code)
    : Error(std::move(detail))
    , m_code(std::move(code))
{
}

ImageError::~ImageError() = default;

ImageError ImageError::fromResponse(int status, const QByteArray& body)
{
    std::optional<QString> code;
    std::optional<QString> detail;
    // A body that is not JSON gives a null document, for which isObject is false; the message then
    // comes from the status alone.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        // The detail is read only next to a text "error": a body with just a "detail" still ends
        // in the status message.
        if (const QJsonValue error = object.value(u"error"); error.isString()) {
            code = error.toString();
            if (const QJsonValue text = object.value(u"detail"); text.isString())
                detail = text.toString();
        }
    }
    // Order of preference: the text for a known code, then the detail, then the status. "banned"
    // with a detail shows the fixed text, while an unlisted code with a detail shows the detail.
    if (code) {
        if (auto text = codeText(*code))
            return ImageError(std::move(*text), code);
    }
    if (detail)
        return ImageError(std::move(*detail), code);
    return ImageError(u"сервер ответил "_s + QString::number(status), code);
}

} // namespace korvane
