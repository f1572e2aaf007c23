#pragma once

#include "app/provider_subscription.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace korvane {

class ProviderContainer;

// What a page that sends commands to the own radio follows of it: the session's own node number
// (none until the radio has told it) and whether the radio can take packets now. Kept by the
// administration and backup pages' models, which it tells of every change. UI thread.
class OwnRadioLink {
public:
    // Follows `container` from now on: reads both values at once and calls `changed` after each
    // of them, and again after every later change of either.
    void follow(ProviderContainer& container, std::function<void()> changed);

    const std::optional<quint32>& ownNum() const { return m_ownNum; }
    bool canSend() const { return m_canSend; }

private:
    std::optional<quint32> m_ownNum;
    bool m_canSend = false;
    ProviderSubscription m_canSendSubscription;
    ProviderSubscription m_ownNumSubscription;
};

} // namespace korvane
