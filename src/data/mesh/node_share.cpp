/*
 * Turns a stored node row into protocol records for sharing. contactUrl() refuses nodes that
 * directBlock() rules out, wraps the record from ownUser() in a shared contact and serialises it
 * into a link.
 */
#include "data/mesh/node_share.h"

#include "core/proto/mesh.h"
#include "core/proto/message_codec.h"
#include "data/mesh/direct_block.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/config.pb.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    bool fitsInt(qint64 value)
    {
        return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
    }

} // namespace

bool hasPosition(const Node& node)
{
    return node.latitude() && node.longitude()
        && !(*node.latitude() == 0 && *node.longitude() == 0);
}

meshtastic::User ownUser(const Node& node)
{
    meshtastic::User user;
    user.set_id((node.userId().isEmpty() ? proto::nodeIdString(quint32(node.num())) : node.userId())
                    .toStdString());
    user.set_long_name(node.longName().toStdString());
    user.set_short_name(node.shortName().toStdString());
    // The range test must come before the cast: 4294967297 narrowed to int would become 1 and
    // could pass as a listed value. A number that fails either test leaves the field unset.
    if (fitsInt(node.hwModel()) && meshtastic::HardwareModel_IsValid(int(node.hwModel())))
        user.set_hw_model(meshtastic::HardwareModel(node.hwModel()));
    if (fitsInt(node.role()) && meshtastic::Config_DeviceConfig_Role_IsValid(int(node.role())))
        user.set_role(meshtastic::Config_DeviceConfig_Role(node.role()));
    if (node.publicKey())
        user.set_public_key(node.publicKey()->toStdString());
    user.set_is_unmessagable(node.isUnmessagable());
    return user;
}

std::optional<QString> contactUrl(
    const Node& node, bool manuallyVerified, const QString& siteAddress)
{
    if (directBlock(node) || siteAddress.isEmpty())
        return std::nullopt;
    meshtastic::SharedContact contact;
    contact.set_node_num(quint32(node.num()));
    *contact.mutable_user() = ownUser(node);
    contact.set_manually_verified(manuallyVerified);
    // Standard base64 may contain "+", "/" and "="; this form avoids them in the link. The text
    // follows "#", a part browsers do not send to the server.
    const QByteArray encoded = proto::toBuffer(contact).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return siteAddress + u"/v/#"_s + QString::fromLatin1(encoded);
}

} // namespace korvane
