#pragma once

#include "core/common/project_web_host.h"
#include "korvane_app_export.h"

#include "meshtastic/apponly.pb.h"

#include <QString>

namespace korvane {

// A channel link: the radio's channel set written into the fragment of an address, as base64url
// of its protocol encoding without padding, on the mesh project's web host under "/e/"; an
// add-only link carries "?add=true" and no LoRa settings. Links also travel as QR codes, so
// reading accepts the forms other clients and scanners produce (angle brackets around the link,
// the www host, the add flag in the fragment, the "meshtastic" scheme, the bare payload) and
// nothing else.
//
// A plain value; parse and encode are pure functions, safe on any thread. The host is a
// parameter so that tests and builds without a configured host stay predictable.
struct KORVANE_APP_EXPORT ChannelLink {
    // The longest payload read, in characters.
    static constexpr qsizetype maxPayloadLength = 16384;

    meshtastic::ChannelSet set;
    // The channels are to be added to the radio's channels rather than replace them.
    bool add = false;

    // Reads a pasted, typed or scanned text. Raises ChannelLinkError with the user's text for
    // anything that is not a channel link, or whose payload is empty, too long, no canonical
    // base64 or no channel set. An add-only link comes back without LoRa settings.
    static ChannelLink parse(const QString& text, const QString& webHost = projectWebHost());

    // The link for `set`: add-only without its LoRa settings. Without a web host the link uses
    // the "meshtastic" scheme, which parse() reads just the same.
    static QString encode(const meshtastic::ChannelSet& set, bool add = false,
        const QString& webHost = projectWebHost());

    // The link up to the payload: "https://", the host, "/e/" (the import field's hint adds "#"
    // and an ellipsis).
    static QString prefix(const QString& webHost = projectWebHost());
};

} // namespace korvane
