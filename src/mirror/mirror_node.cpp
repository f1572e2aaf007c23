#include "mirror/mirror_node.h"

#include "mirror/mirror_json.h"

#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr qsizetype keyBytes = 32;

    bool isHexKey(QStringView text)
    {
        if (text.size() != keyBytes * 2)
            return false;
        return std::all_of(text.begin(), text.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
    }

} // namespace

std::optional<QByteArray> MirrorNode::publicKeyBytes() const
{
    if (!publicKey || publicKey->isEmpty())
        return std::nullopt;
    if (isHexKey(*publicKey))
        return QByteArray::fromHex(publicKey->toLatin1());
    // Either base64 alphabet, padded or not, as a data address's payload may be.
    const QByteArray text = publicKey->toUtf8();
    for (const auto alphabet : { QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding }) {
        const QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
            text, alphabet | QByteArray::AbortOnBase64DecodingErrors);
        if (result)
            return result.decoded.size() == keyBytes ? std::optional(result.decoded) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<MirrorNode> MirrorNode::tryParse(const QJsonValue& value, const LocalTime& localTime)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue nodeId = object.value(u"node_id");
    if (!nodeId.isString())
        return std::nullopt;
    MirrorNode node;
    node.nodeId = nodeId.toString();
    node.longName = MirrorJson::strictText(object, u"long_name");
    node.shortName = MirrorJson::strictText(object, u"short_name");
    node.hwModel = MirrorJson::truncatedInteger(object.value(u"hw_model"));
    node.lastLat = MirrorJson::number(object.value(u"last_lat"));
    node.lastLon = MirrorJson::number(object.value(u"last_lon"));
    node.positionCorrected = MirrorJson::isTrue(object.value(u"position_corrected"));
    node.positionAt = MirrorJson::date(object, u"position_at", localTime);
    node.lastGoodLat = MirrorJson::number(object.value(u"last_good_lat"));
    node.lastGoodLon = MirrorJson::number(object.value(u"last_good_lon"));
    node.lastGoodAt = MirrorJson::date(object, u"last_good_at", localTime);
    node.lastSeenAt = MirrorJson::date(object, u"last_seen_at", localTime);
    node.batteryLevel = MirrorJson::truncatedInteger(object.value(u"battery_level"));
    node.lastSnr = MirrorJson::number(object.value(u"last_snr"));
    node.modemPreset = MirrorJson::looseText(object, u"modem_preset");
    node.firmwareVersion = MirrorJson::looseText(object, u"firmware_version");
    node.publicKey = MirrorJson::strictText(object, u"public_key");
    return node;
}

} // namespace korvane
