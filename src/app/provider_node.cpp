/*
 * Out-of-line construction and destruction of a node, which starts unbuilt at generation 0.
 */
#include "app/provider_node.h"

namespace korvane {

ProviderNode::ProviderNode(ProviderContainer& container, QString name, bool autoDispose)
    : m_container(container)
    , m_name(std::move(name))
    , m_autoDispose(autoDispose)
{
}

ProviderNode::~ProviderNode() = default;

} // namespace korvane
