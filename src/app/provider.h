#pragma once

#include <functional>
#include <utility>

namespace korvane {

class ProviderContainer;
template <class T> class ProviderRef;
template <class T> class TypedProviderNode;

// Whether a provider is kept once made (the rule) or disposed as soon as nothing watches or
// listens to it any more.
enum class ProviderLifetime { keep, autoDispose };

// The description of one provider: how to build its value of type T from other providers. The
// descriptor holds no state; each ProviderContainer keeps its own value for it, found by the
// descriptor's identity, so a descriptor is declared once, as a global constant, and never
// copied:
//
//     // header
//     extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<Journal>> journalProvider;
//     // source
//     const Provider<std::shared_ptr<Journal>> journalProvider("journal",
//         [](ProviderRef<std::shared_ptr<Journal>>& ref) { ... return journal; });
//
// The build runs on first use, and again after a provider it watched changed; see
// ProviderContainer for the whole set of rules and ProviderRef for what a build can do.
template <class T> class Provider {
public:
    using Value = T;
    using Build = std::function<T(ProviderRef<T>&)>;

    Provider(const char* name, Build build, ProviderLifetime lifetime = ProviderLifetime::keep)
        : m_name(name)
        , m_build(std::move(build))
        , m_lifetime(lifetime)
    {
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    const char* name() const { return m_name; }
    const Build& build() const { return m_build; }
    ProviderLifetime lifetime() const { return m_lifetime; }

    // This provider's slot in `container`, made on first use. Defined with the container.
    TypedProviderNode<T>& nodeIn(ProviderContainer& container) const;

private:
    const char* m_name;
    Build m_build;
    ProviderLifetime m_lifetime;
};

} // namespace korvane
