#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

namespace korvane {

// A text that is no readable channel link. The message is the Russian text the import screen
// shows under the link field; the named constructors are the only ones ChannelLink raises.
class KORVANE_APP_EXPORT ChannelLinkError : public Error {
public:
    explicit ChannelLinkError(QString message);
    ~ChannelLinkError() override;

    // Nothing left after trimming.
    static ChannelLinkError empty();
    // An address, but not one of the channel link's forms.
    static ChannelLinkError notChannelLink();
    // A channel link without a payload.
    static ChannelLinkError noData();
    // A payload beyond ChannelLink::maxPayloadLength.
    static ChannelLinkError tooLong();
    // A payload that is no base64.
    static ChannelLinkError badEncoding();
    // Bytes that are no channel set.
    static ChannelLinkError unreadable();
};

} // namespace korvane
