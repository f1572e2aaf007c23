#pragma once

#include "app/typed_provider_node.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace korvane {

class ProviderContainer;

// What a provider's build receives: access to other providers and to its own slot. Valid only
// during the build (it must not be stored); the functions it hands out (setter, notifier) stay
// safe to call later and do nothing once the value they belong to has been disposed.
//
//     const Provider<bool> canSendProvider("canSend", [](ProviderRef<bool>& ref) {
//         const auto session = ref.read(radioProvider);        // no tie
//         auto set = ref.setter();
//         ref.keep(QObject::connect(session.get(), &RadioSession::changed, [set, s = session.get()]
//         {
//             set(s->state() == RadioState::ready);
//         }));
//         return session->state() == RadioState::ready;
//     });
template <class T> class ProviderRef {
public:
    explicit ProviderRef(TypedProviderNode<T>& node)
        : m_node(node)
        , m_generation(node.generation())
    {
    }
    ProviderRef(const ProviderRef&) = delete;
    ProviderRef& operator=(const ProviderRef&) = delete;

    ProviderContainer& container() const { return m_node.container(); }

    // The value of `provider` (built when needed); this provider is rebuilt when it changes.
    // The reference is valid until that provider changes: copy what you keep.
    template <class P> const typename P::Value& watch(const P& provider);
    // The value of `provider` without a tie: later changes of it do not rebuild this one.
    template <class P> const typename P::Value& read(const P& provider);

    // Runs when this value is disposed: before a rebuild, at auto-disposal and when the
    // container is disposed. Clean-ups run in the reverse order of registration.
    void onDispose(std::function<void()> cleanup);
    // Disconnects `connection` when this value is disposed.
    void keep(QMetaObject::Connection connection);

    // A function that later replaces this provider's value (a state, the latest value of a
    // stream, a future's result); watchers are rebuilt and listeners called when it differs.
    std::function<void(T)> setter() const;
    // A function that makes this provider's watchers rebuild and its listeners hear, while the
    // value itself stays (a change notifier).
    std::function<void()> notifier() const;
    // Calls the notifier on every emission of `signal` until this value is disposed.
    template <class Sender, class Signal> void notifyOn(const Sender* sender, Signal signal)
    {
        keep(QObject::connect(sender, signal, [notify = notifier()] { notify(); }));
    }

private:
    TypedProviderNode<T>& m_node;
    quint64 m_generation;
};

} // namespace korvane
