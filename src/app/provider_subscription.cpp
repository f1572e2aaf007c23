/*
 * Ties one listener's registration to the lifetime of a move-only handle, with destruction and
 * move assignment both releasing through reset().
 */
#include "app/provider_subscription.h"

#include "app/provider_container.h"

#include <utility>

namespace korvane {

ProviderSubscription::ProviderSubscription(
    ProviderContainer& container, ProviderNode& node, quint64 id)
    : m_container(&container)
    , m_node(&node)
    , m_id(id)
{
}

bool ProviderSubscription::isActive() const { return m_container && m_node; }

ProviderSubscription::~ProviderSubscription() { reset(); }

ProviderSubscription::ProviderSubscription(ProviderSubscription&& other) noexcept
    : m_container(std::move(other.m_container))
    , m_node(std::exchange(other.m_node, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{
    other.m_container.clear();
}

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept
{
    if (this != &other) {
        // The listener held so far is removed first; overwriting its id would leave it registered
        // with nothing to remove it.
        reset();
        m_container = std::move(other.m_container);
        other.m_container.clear();
        m_node = std::exchange(other.m_node, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ProviderSubscription::reset()
{
    // The node pointer is raw, so it is used only while the container exists and is not disposed.
    if (m_container && m_node && !m_container->isDisposed())
        m_container->removeListener(*m_node, m_id);
    m_container.clear();
    m_node = nullptr;
    m_id = 0;
}

} // namespace korvane
