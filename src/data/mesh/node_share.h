#pragma once

#include "core/common/project_web_host.h"
#include "data/database/nodes_table.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QString>

#include <optional>

// What a node row tells the mesh about its node: whether it has a point, its user record as the
// protocol carries it, and the contact link other people can open. Pure functions, safe on any
// thread.
namespace korvane {

// True when the row has both a latitude and a longitude and they are not both exactly 0 (the
// radio's "no position").
KORVANE_APP_EXPORT bool hasPosition(const Node& node);

// The node's user record: its user id, or its node id text when none is stored; both names as
// stored; the hardware model and the role only when the stored number names a listed value; the
// public key when one is stored; the unmessagable flag.
KORVANE_APP_EXPORT meshtastic::User ownUser(const Node& node);

// The contact link of the node: `siteAddress`, "/v/#" and the base64url encoding (without "="
// padding) of a shared contact carrying the node number, ownUser() and `manuallyVerified`. None
// when the node cannot take direct messages (no usable public key, or unmessagable) and when no
// site address is known.
KORVANE_APP_EXPORT std::optional<QString> contactUrl(
    const Node& node, bool manuallyVerified, const QString& siteAddress = projectWebAddress());

} // namespace korvane
