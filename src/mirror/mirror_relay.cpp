#include "mirror/mirror_relay.h"

#include "mirror/mirror_json.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace korvane {

MirrorRelay MirrorRelay::fromJson(const QJsonObject& object)
{
    return MirrorRelay { MirrorJson::strictText(object, u"node_id") };
}

QList<MirrorRelay> MirrorRelay::listFromJson(const QJsonValue& value)
{
    QJsonArray array;
    if (value.isArray()) {
        array = value.toArray();
    } else if (value.isString() && !value.toString().isEmpty()) {
        // Some mirrors store the list as JSON text inside the message.
        QJsonValue decoded;
        if (MirrorJson::decode(value.toString().toUtf8(), decoded) != MirrorJson::Decoding::Ok
            || !decoded.isArray())
            return {};
        array = decoded.toArray();
    } else {
        return {};
    }
    QList<MirrorRelay> relays;
    relays.reserve(array.size());
    for (const auto& element : std::as_const(array)) {
        if (element.isObject())
            relays.append(fromJson(element.toObject()));
    }
    return relays;
}

} // namespace korvane
