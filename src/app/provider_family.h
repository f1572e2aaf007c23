#pragma once

#include "app/provider.h"

#include <functional>
#include <utility>

namespace korvane {

// A set of providers of the same kind keyed by a parameter (a chat id, a node number, a section
// name): each key gets a provider of its own, made on first use, with the same rules as a single
// provider. `Key` needs operator< and must be copyable. Declared once, as a global constant:
//
//     extern KORVANE_APP_EXPORT const ProviderFamily<QString, AsyncValue<Feed>> feedProvider;
//     const ProviderFamily<QString, AsyncValue<Feed>> feedProvider("feed",
//         [](ProviderRef<AsyncValue<Feed>>& ref, const QString& chatId) { ... });
//
//     container.read(feedProvider(u"dm:42"_s));
template <class Key, class T> class ProviderFamily {
public:
    using Value = T;
    using Build = std::function<T(ProviderRef<T>&, const Key&)>;

    // One member of the family: what read, watch, set and listen take.
    class Member {
    public:
        using Value = T;

        const ProviderFamily& family() const { return *m_family; }
        const Key& key() const { return m_key; }
        // Defined with the container.
        TypedProviderNode<T>& nodeIn(ProviderContainer& container) const;

    private:
        friend class ProviderFamily;
        Member(const ProviderFamily& family, Key key)
            : m_family(&family)
            , m_key(std::move(key))
        {
        }

        const ProviderFamily* m_family;
        Key m_key;
    };

    ProviderFamily(
        const char* name, Build build, ProviderLifetime lifetime = ProviderLifetime::keep)
        : m_name(name)
        , m_build(std::move(build))
        , m_lifetime(lifetime)
    {
    }
    ProviderFamily(const ProviderFamily&) = delete;
    ProviderFamily& operator=(const ProviderFamily&) = delete;

    Member operator()(Key key) const { return Member(*this, std::move(key)); }

    const char* name() const { return m_name; }
    const Build& build() const { return m_build; }
    ProviderLifetime lifetime() const { return m_lifetime; }

private:
    const char* m_name;
    Build m_build;
    ProviderLifetime m_lifetime;
};

} // namespace korvane
