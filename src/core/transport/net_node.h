#pragma once

#include "korvane_app_export.h"

#include <QMetaType>
#include <QString>

namespace korvane {

// A radio found on the local network: its display name and where its stream interface listens.
struct KORVANE_APP_EXPORT NetNode {
    QString name;
    QString host; // IPv4 address text, else the advertised host name without its trailing dot
    int port = 0;

    // "host:port", with the host in brackets when it is an IPv6 address.
    QString address() const;

    friend bool operator==(const NetNode&, const NetNode&) = default;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::NetNode)
