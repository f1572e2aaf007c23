#pragma once

#include "korvane_app_export.h"

#include <QPointer>

namespace korvane {

class ProviderContainer;
class ProviderNode;

// A listener on one provider, from ProviderContainer::listen(). While it exists the provider is
// kept built and rebuilt at once after a watched change, and its callback runs after every
// change. Destroying (or resetting) the subscription removes the callback; an auto-disposed
// provider that nothing else uses is then disposed. Move-only; safe to outlive the container.
class KORVANE_APP_EXPORT ProviderSubscription {
public:
    ProviderSubscription() = default;
    ~ProviderSubscription();
    ProviderSubscription(ProviderSubscription&& other) noexcept;
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;

    bool isActive() const;
    // Removes the callback now.
    void reset();

private:
    friend class ProviderContainer;
    ProviderSubscription(ProviderContainer& container, ProviderNode& node, quint64 id);

    QPointer<ProviderContainer> m_container;
    ProviderNode* m_node = nullptr;
    quint64 m_id = 0;
};

} // namespace korvane
