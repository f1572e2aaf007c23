#pragma once

#include "app/provider.h"
#include "app/provider_family.h"
#include "app/provider_node.h"
#include "app/provider_ref.h"
#include "app/provider_subscription.h"
#include "app/typed_provider_node.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>

#include <concepts>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QQmlEngine;

namespace korvane {

// Anything read, watched, set or listened to: a Provider<T> or a member of a ProviderFamily.
template <class P>
concept ProviderLike = requires(const P& provider, ProviderContainer& container)
{
    typename P::Value;
    {
        provider.nodeIn(container)
        } -> std::same_as<TypedProviderNode<typename P::Value>&>;
};

// The one container of the application's long-lived state: it holds a slot for every provider
// (Provider, ProviderFamily) that has been used, with the provider's value. Tests build their
// own container over a temporary folder, a fake radio and a virtual clock by overriding the
// environment providers before first use.
//
// Rules, which every provider follows:
// - A provider is built on first use (read, watch, listen, set) and then kept; the providers
//   that its build watches are built first, so creation follows the dependencies.
// - A provider is rebuilt only when a provider it watched during its last build changes
//   (reading creates no tie). Before that, the clean-ups registered for its value run, its own
//   watchers are cleaned up the same way first, and a value that owns an object destroys it.
//   A provider that somebody listens to is rebuilt at once and its listeners are called; any
//   other one is rebuilt on its next use.
// - A provider changes when a setter or set() gives it a different value, when its notifier
//   fires (a change notifier), or when it is invalidated.
// - Only providers declared with ProviderLifetime::autoDispose are disposed when nothing
//   watches or listens to them any more.
// - dispose() (and the destructor) disposes every built provider, the most recently built
//   first, so a provider goes before those it was built from.
// Changes made while the container is busy with a change (from a clean-up, a build or a
// listener) are queued and handled one after another, in order.
//
// A dependency cycle, a read after disposal and an override after first use are programming
// errors and end the process. A build that throws leaves the provider unbuilt and the exception
// reaches the reader; the next use tries again.
//
// Reachable from QML as the singleton AppContainer of the engine it was attached to
// (ProviderContainerQml). Lives on the UI thread; every call comes from that thread.
class KORVANE_APP_EXPORT ProviderContainer : public QObject {
    Q_OBJECT

public:
    explicit ProviderContainer(QObject* parent = nullptr);
    // Disposes every provider.
    ~ProviderContainer() override;

    // The value of `provider`, built when needed. The reference is valid until the provider
    // changes: copy what you keep.
    template <ProviderLike P> const typename P::Value& read(const P& provider)
    {
        auto& node = provider.nodeIn(*this);
        ensureBuilt(node);
        return node.value();
    }

    // Replaces the value of `provider` (a state), building it first when needed; watchers are
    // rebuilt and listeners called when the value differs.
    template <ProviderLike P> void set(const P& provider, typename P::Value value)
    {
        auto& node = provider.nodeIn(*this);
        ensureBuilt(node);
        node.setValue(std::move(value));
    }

    // Calls `onChange` with the value after every change of `provider` until the subscription
    // goes (and first at once when `fireImmediately`). Builds the provider now.
    template <ProviderLike P>
    [[nodiscard]] ProviderSubscription listen(const P& provider,
        std::function<void(const typename P::Value&)> onChange, bool fireImmediately = false)
    {
        auto& node = provider.nodeIn(*this);
        ensureBuilt(node);
        auto shared
            = std::make_shared<std::function<void(const typename P::Value&)>>(std::move(onChange));
        // Listening before the first call: a first call that changes what the provider watches
        // (a feed raising its own row limit) rebuilds it at once and calls the listener again,
        // instead of leaving it unbuilt with nobody to build it.
        const quint64 id = addListener(node, [&node, shared] {
            if (node.isBuilt())
                (*shared)(node.value());
        });
        ProviderSubscription subscription(*this, node, id);
        if (fireImmediately) {
            // A copy: the call may replace the value it is given.
            const typename P::Value current = node.value();
            (*shared)(current);
        }
        return subscription;
    }

    // Disposes the value of `provider` now: it is rebuilt at once when somebody listens to it,
    // otherwise on its next use; its watchers are rebuilt the same way.
    template <ProviderLike P> void invalidate(const P& provider)
    {
        changed(provider.nodeIn(*this), true);
    }

    template <ProviderLike P> bool isBuilt(const P& provider)
    {
        return provider.nodeIn(*this).isBuilt();
    }

    // Builds `provider` with `build` instead of its own build, in this container only. Only
    // before its first use (tests, and the host's services handed in at start).
    template <class T>
    void overrideWith(const Provider<T>& provider, typename Provider<T>::Build build)
    {
        if (m_nodes.contains(&provider))
            overrideTooLate(provider.name());
        m_overrides[&provider] = std::make_shared<typename Provider<T>::Build>(std::move(build));
    }
    template <class T> void overrideValue(const Provider<T>& provider, T value)
    {
        overrideWith(provider, [value](ProviderRef<T>&) { return value; });
    }

    // Disposes every built provider, the most recently built first; afterwards the container
    // can no longer be used.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // QML: makes this container the AppContainer singleton of `engine` (which must not outlive
    // it), and finds the container attached to an engine (null when none is).
    void attachTo(QQmlEngine& engine);
    static ProviderContainer* attachedTo(const QQmlEngine* engine);
    // The container of the engine that created the QML object `item`; null, with a QML warning
    // on `item`, when none is attached. For page models in componentComplete().
    static ProviderContainer* attachedToEngineOf(QObject* item);

    // --- slots of providers; used by the descriptors and ProviderRef.

    template <class T> TypedProviderNode<T>& nodeOf(const Provider<T>& provider)
    {
        auto found = m_nodes.find(&provider);
        if (found != m_nodes.end())
            return static_cast<TypedProviderNode<T>&>(*found->second);
        typename Provider<T>::Build build = provider.build();
        if (auto overridden = m_overrides.find(&provider); overridden != m_overrides.end())
            build = *std::static_pointer_cast<typename Provider<T>::Build>(overridden->second);
        auto node
            = std::make_unique<TypedProviderNode<T>>(*this, QString::fromUtf8(provider.name()),
                provider.lifetime() == ProviderLifetime::autoDispose, std::move(build));
        auto& result = *node;
        m_nodes.emplace(&provider, std::move(node));
        return result;
    }

    template <class Key, class T>
    TypedProviderNode<T>& nodeOf(const ProviderFamily<Key, T>& family, const Key& key)
    {
        auto& store = m_families[&family];
        if (!store)
            store = std::make_unique<FamilyStore<Key, T>>();
        auto& members = static_cast<FamilyStore<Key, T>&>(*store).members;
        auto found = members.find(key);
        if (found != members.end())
            return *found->second;
        auto build = [familyBuild = family.build(), key](
                         ProviderRef<T>& ref) { return familyBuild(ref, key); };
        auto node = std::make_unique<TypedProviderNode<T>>(*this, QString::fromUtf8(family.name()),
            family.lifetime() == ProviderLifetime::autoDispose, std::move(build));
        auto& result = *node;
        members.emplace(key, std::move(node));
        return result;
    }

    // --- the rules; used by nodes, ProviderRef and ProviderSubscription.

    // Builds `node` when it is not built.
    void ensureBuilt(ProviderNode& node);
    // Records that `dependent`, while being built, watched `dependency`.
    void addWatch(ProviderNode& dependent, ProviderNode& dependency);
    // The value of `node` changed (`reset` false) or is to be disposed and rebuilt (`reset`
    // true): its watchers are cleaned up and rebuilt or left for their next use, and listeners
    // are called.
    void changed(ProviderNode& node, bool reset);
    void addCleanup(ProviderNode& node, std::function<void()> cleanup);
    quint64 addListener(ProviderNode& node, std::function<void()> listener);
    void removeListener(ProviderNode& node, quint64 id);

private:
    struct FamilyStoreBase {
        virtual ~FamilyStoreBase() = default;
        virtual void forEachNode(const std::function<void(ProviderNode&)>& visit) = 0;
    };
    template <class Key, class T> struct FamilyStore final : FamilyStoreBase {
        std::map<Key, std::unique_ptr<TypedProviderNode<T>>> members;
        void forEachNode(const std::function<void(ProviderNode&)>& visit) override
        {
            for (auto& [key, node] : members)
                visit(*node);
        }
    };

    struct Change {
        ProviderNode* node;
        bool reset;
    };

    [[noreturn]] static void overrideTooLate(const char* name);
    void runChanges();
    void invalidateWatchers(ProviderNode& node, std::vector<ProviderNode*>& rebuild);
    void invalidateNode(ProviderNode& node, std::vector<ProviderNode*>& rebuild);
    void release(ProviderNode& node);
    void notifyListeners(ProviderNode& node);
    void queueAutoDisposeCheck(ProviderNode& node);
    void runAutoDisposeChecks();

    std::unordered_map<const void*, std::unique_ptr<ProviderNode>> m_nodes;
    std::unordered_map<const void*, std::unique_ptr<FamilyStoreBase>> m_families;
    std::unordered_map<const void*, std::shared_ptr<void>> m_overrides;
    std::deque<Change> m_changes;
    std::vector<ProviderNode*> m_autoDisposeChecks;
    bool m_busy = false;
    bool m_autoDisposeQueued = false;
    bool m_disposing = false;
    bool m_disposed = false;
    quint64 m_builtCounter = 0;
    quint64 m_listenerCounter = 0;
};

// --- definitions that need the container

template <class T> TypedProviderNode<T>& Provider<T>::nodeIn(ProviderContainer& container) const
{
    return container.nodeOf(*this);
}

template <class Key, class T>
TypedProviderNode<T>& ProviderFamily<Key, T>::Member::nodeIn(ProviderContainer& container) const
{
    return container.nodeOf(*m_family, m_key);
}

template <class T> void TypedProviderNode<T>::computeValue()
{
    m_setDuringBuild.reset();
    ProviderRef<T> ref(*this);
    T value = m_build(ref);
    if (m_setDuringBuild) {
        value = std::move(*m_setDuringBuild);
        m_setDuringBuild.reset();
    }
    m_value.emplace(std::move(value));
}

template <class T> void TypedProviderNode<T>::setValue(T value)
{
    if (isBuilding()) {
        m_setDuringBuild = std::move(value);
        return;
    }
    if constexpr (std::equality_comparable<T>) {
        if (m_value && *m_value == value)
            return;
    }
    m_value = std::move(value);
    container().changed(*this, false);
}

template <class T>
template <class P>
const typename P::Value& ProviderRef<T>::watch(const P& provider)
{
    auto& dependency = provider.nodeIn(container());
    container().ensureBuilt(dependency);
    container().addWatch(m_node, dependency);
    return dependency.value();
}

template <class T>
template <class P>
const typename P::Value& ProviderRef<T>::read(const P& provider)
{
    auto& dependency = provider.nodeIn(container());
    container().ensureBuilt(dependency);
    return dependency.value();
}

template <class T> void ProviderRef<T>::onDispose(std::function<void()> cleanup)
{
    container().addCleanup(m_node, std::move(cleanup));
}

template <class T> void ProviderRef<T>::keep(QMetaObject::Connection connection)
{
    onDispose([connection] { QObject::disconnect(connection); });
}

template <class T> std::function<void(T)> ProviderRef<T>::setter() const
{
    return [container = QPointer<ProviderContainer>(&container()), node = &m_node,
               generation = m_generation](T value) {
        if (container && !container->isDisposed() && node->generation() == generation
            && (node->isBuilt() || node->isBuilding()))
            node->setValue(std::move(value));
    };
}

template <class T> std::function<void()> ProviderRef<T>::notifier() const
{
    return [container = QPointer<ProviderContainer>(&container()), node = &m_node,
               generation = m_generation] {
        if (container && !container->isDisposed() && node->generation() == generation
            && node->isBuilt())
            container->changed(*node, false);
    };
}

} // namespace korvane
