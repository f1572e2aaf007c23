#include "data/mesh/trace_payload.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString tracePrefix = u"trace:"_s;

} // namespace

QString tracePayload(qint64 id) { return tracePrefix + QString::number(id); }

std::optional<qint64> traceIdFromPayload(const QString& payload)
{
    if (!payload.startsWith(tracePrefix))
        return std::nullopt;
    const QStringView digits = QStringView(payload).mid(tracePrefix.size());
    // Only plain digits: the number parser would also take signs and blanks, which no payload we
    // make carries.
    const bool plain = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    if (!plain)
        return std::nullopt;
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

} // namespace korvane
