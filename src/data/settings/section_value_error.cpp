/*
 * Builds the error that stops a save when a form value cannot go into the message.
 */
#include "data/settings/section_value_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

SectionValueError::SectionValueError(QString message)
    : Error(std::move(message))
{
}

SectionValueError::~SectionValueError() = default;

SectionValueError SectionValueError::unknownValue(const QString& label, qint64 number)
{
    // The number fills %1 first, so percent signs inside the label are never substituted.
    return SectionValueError(
        u"Значение %1 поля «%2» неизвестно приложению. Выберите другое значение перед сохранением."_s
            .arg(number)
            .arg(label));
}

} // namespace korvane
