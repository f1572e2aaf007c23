/*
 * Formats a stored value for diagnostics, in a form chosen by its type.
 */
#include "data/database/sql_value.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString SqlValue::toDebugString() const
{
    switch (type()) {
    case Type::Null:
        return u"NULL"_s;
    case Type::Integer:
        return QString::number(integer());
    case Type::Real:
        // Seventeen significant digits keep different doubles distinct, so 0.1 appears as
        // 0.10000000000000001.
        return QString::number(real(), 'g', 17);
    case Type::Text:
        return u"'"_s + text() + u"'"_s;
    case Type::Blob:
        return u"x'"_s + QString::fromLatin1(blob().toHex()) + u"'"_s;
    }
    return {};
}

} // namespace korvane
