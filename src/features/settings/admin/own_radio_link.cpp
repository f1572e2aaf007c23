#include "features/settings/admin/own_radio_link.h"

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"

namespace korvane {

void OwnRadioLink::follow(ProviderContainer& container, std::function<void()> changed)
{
    m_canSendSubscription = container.listen(
        canSendProvider,
        [this, changed](const bool& canSend) {
            m_canSend = canSend;
            changed();
        },
        true);
    m_ownNumSubscription = container.listen(
        sessionOwnNumProvider,
        [this, changed](const std::optional<quint32>& num) {
            m_ownNum = num;
            changed();
        },
        true);
}

} // namespace korvane
