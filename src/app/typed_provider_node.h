#pragma once

#include "app/provider_node.h"

#include <functional>
#include <optional>

namespace korvane {

template <class T> class ProviderRef;

// The slot of one provider whose value has the type T: the build function (the descriptor's, a
// family's bound to its key, or a test's override) and the current value while built. Reached
// through the container (read, watch, set, listen); see ProviderContainer.
template <class T> class TypedProviderNode final : public ProviderNode {
public:
    using Build = std::function<T(ProviderRef<T>&)>;

    TypedProviderNode(ProviderContainer& container, QString name, bool autoDispose, Build build)
        : ProviderNode(container, std::move(name), autoDispose)
        , m_build(std::move(build))
    {
    }

    // Only while built.
    const T& value() const { return *m_value; }
    // Replaces the value and tells watchers and listeners; nothing happens when the value is
    // equal to the current one. During the build it becomes the value the build ends with (an
    // asynchronous result that was there at once). Defined with the container.
    void setValue(T value);

protected:
    void computeValue() override;
    void releaseValue() override { m_value.reset(); }

private:
    Build m_build;
    std::optional<T> m_value;
    std::optional<T> m_setDuringBuild;
};

} // namespace korvane
