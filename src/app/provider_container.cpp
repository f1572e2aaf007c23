#include "app/provider_container.h"

#include "core/common/error.h"
#include "ui/kit/qr_image_provider.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QScopeGuard>
#include <QThread>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The engine property that holds the attached container.
    constexpr char containerProperty[] = "_korvaneProviderContainer";

    void runGuarded(const std::function<void()>& work, const ProviderNode& node, const char* what)
    {
        try {
            work();
        } catch (...) {
            qWarning("%s of provider %s failed: %s", what, qUtf8Printable(node.name()),
                qUtf8Printable(errorMessage(std::current_exception())));
        }
    }

} // namespace

ProviderContainer::ProviderContainer(QObject* parent)
    : QObject(parent)
{
}

ProviderContainer::~ProviderContainer() { dispose(); }

void ProviderContainer::overrideTooLate(const char* name)
{
    qFatal("provider %s is overridden after its first use", name);
}

void ProviderContainer::ensureBuilt(ProviderNode& node)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (node.m_phase == ProviderNode::Phase::built)
        return;
    if (node.m_phase == ProviderNode::Phase::building)
        qFatal("provider %s depends on itself", qUtf8Printable(node.name()));
    if (m_disposing || m_disposed)
        qFatal("provider %s is used after its container was disposed", qUtf8Printable(node.name()));

    node.m_phase = ProviderNode::Phase::building;
    node.m_staleDuringBuild = false;
    ++node.m_generation;
    try {
        node.computeValue();
    } catch (...) {
        // What the partial build registered and watched goes with it.
        release(node);
        throw;
    }
    node.m_phase = ProviderNode::Phase::built;
    node.m_builtOrder = ++m_builtCounter;
    if (node.m_staleDuringBuild)
        changed(node, true);
    else if (node.m_autoDispose)
        queueAutoDisposeCheck(node);
}

void ProviderContainer::addWatch(ProviderNode& dependent, ProviderNode& dependency)
{
    Q_ASSERT_X(dependent.m_phase == ProviderNode::Phase::building, "ProviderRef::watch",
        "watch() is only for use during a build");
    if (dependent.m_phase != ProviderNode::Phase::building)
        return;
    if (!dependent.m_dependencies.contains(&dependency)) {
        dependent.m_dependencies.append(&dependency);
        dependency.m_dependents.append(&dependent);
    }
}

void ProviderContainer::addCleanup(ProviderNode& node, std::function<void()> cleanup)
{
    node.m_cleanups.push_back(std::move(cleanup));
}

quint64 ProviderContainer::addListener(ProviderNode& node, std::function<void()> listener)
{
    const quint64 id = ++m_listenerCounter;
    node.m_listeners.emplace(id, std::move(listener));
    return id;
}

void ProviderContainer::removeListener(ProviderNode& node, quint64 id)
{
    if (node.m_listeners.erase(id) == 0)
        return;
    if (node.m_autoDispose)
        queueAutoDisposeCheck(node);
}

void ProviderContainer::changed(ProviderNode& node, bool reset)
{
    if (m_disposing || m_disposed)
        return;
    if (reset && node.m_phase == ProviderNode::Phase::building) {
        // Finished first; ensureBuilt() then starts over.
        node.m_staleDuringBuild = true;
        return;
    }
    m_changes.push_back({ &node, reset });
    if (!m_busy)
        runChanges();
}

void ProviderContainer::runChanges()
{
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    while (!m_changes.empty() && !m_disposing) {
        const Change change = m_changes.front();
        m_changes.pop_front();
        ProviderNode& node = *change.node;

        std::vector<ProviderNode*> rebuild;
        std::vector<ProviderNode*> notify;
        if (change.reset) {
            // A watcher that is being built notices it through m_staleDuringBuild.
            if (node.m_phase == ProviderNode::Phase::building) {
                node.m_staleDuringBuild = true;
                continue;
            }
            invalidateNode(node, rebuild);
        } else {
            if (!node.isBuilt())
                continue;
            notify.push_back(&node);
            invalidateWatchers(node, rebuild);
        }

        // Listened providers come back at once, in the order they were reached; building one
        // builds what it watches on the way.
        for (ProviderNode* candidate : rebuild) {
            if (candidate->m_listeners.empty())
                continue;
            if (!candidate->isBuilt()) {
                try {
                    ensureBuilt(*candidate);
                } catch (...) {
                    qWarning("rebuild of provider %s failed: %s", qUtf8Printable(candidate->name()),
                        qUtf8Printable(errorMessage(std::current_exception())));
                    continue;
                }
            }
            notify.push_back(candidate);
        }
        // Listeners hear a provider before those built from it.
        std::stable_sort(
            notify.begin(), notify.end(), [](const ProviderNode* a, const ProviderNode* b) {
                return a->m_builtOrder < b->m_builtOrder;
            });
        for (ProviderNode* listened : notify)
            notifyListeners(*listened);
        runAutoDisposeChecks();
    }
}

void ProviderContainer::invalidateWatchers(ProviderNode& node, std::vector<ProviderNode*>& rebuild)
{
    // A copy: invalidating a watcher takes it off the list.
    const QList<ProviderNode*> watchers = node.m_dependents;
    for (ProviderNode* watcher : watchers)
        invalidateNode(*watcher, rebuild);
}

void ProviderContainer::invalidateNode(ProviderNode& node, std::vector<ProviderNode*>& rebuild)
{
    if (node.m_phase == ProviderNode::Phase::building) {
        node.m_staleDuringBuild = true;
        return;
    }
    if (!node.isBuilt())
        return;
    // Watchers first: their clean-ups may still use this value.
    invalidateWatchers(node, rebuild);
    release(node);
    rebuild.push_back(&node);
}

void ProviderContainer::release(ProviderNode& node)
{
    ++node.m_generation;
    std::vector<std::function<void()>> cleanups = std::move(node.m_cleanups);
    node.m_cleanups.clear();
    for (auto cleanup = cleanups.rbegin(); cleanup != cleanups.rend(); ++cleanup)
        runGuarded(*cleanup, node, "clean-up");
    node.releaseValue();
    for (ProviderNode* dependency : std::as_const(node.m_dependencies)) {
        dependency->m_dependents.removeOne(&node);
        if (dependency->m_autoDispose)
            queueAutoDisposeCheck(*dependency);
    }
    node.m_dependencies.clear();
    node.m_phase = ProviderNode::Phase::unbuilt;
}

void ProviderContainer::notifyListeners(ProviderNode& node)
{
    // Listeners may unsubscribe (themselves or others) while they run.
    std::vector<quint64> ids;
    for (const auto& [id, listener] : node.m_listeners)
        ids.push_back(id);
    for (const quint64 id : ids) {
        auto found = node.m_listeners.find(id);
        if (found == node.m_listeners.end() || !node.isBuilt())
            continue;
        const std::function<void()> listener = found->second;
        runGuarded(listener, node, "listener");
    }
}

void ProviderContainer::queueAutoDisposeCheck(ProviderNode& node)
{
    if (std::find(m_autoDisposeChecks.begin(), m_autoDisposeChecks.end(), &node)
        == m_autoDisposeChecks.end())
        m_autoDisposeChecks.push_back(&node);
    if (m_busy || m_autoDisposeQueued)
        return; // at the end of the change in progress, or already on its way
    // After the current work: a provider read once, or whose only watcher is being rebuilt,
    // is not disposed and built again in between.
    m_autoDisposeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_autoDisposeQueued = false;
            runAutoDisposeChecks();
        },
        Qt::QueuedConnection);
}

void ProviderContainer::runAutoDisposeChecks()
{
    while (!m_autoDisposeChecks.empty() && !m_disposing && !m_disposed) {
        ProviderNode* node = m_autoDisposeChecks.back();
        m_autoDisposeChecks.pop_back();
        if (node->isBuilt() && node->m_dependents.isEmpty() && node->m_listeners.empty())
            release(*node);
    }
}

void ProviderContainer::dispose()
{
    if (m_disposing || m_disposed)
        return;
    m_disposing = true;
    std::vector<ProviderNode*> built;
    const auto collect = [&built](ProviderNode& node) {
        if (node.isBuilt())
            built.push_back(&node);
    };
    for (auto& [descriptor, node] : m_nodes)
        collect(*node);
    for (auto& [descriptor, store] : m_families)
        store->forEachNode(collect);
    std::sort(built.begin(), built.end(), [](const ProviderNode* a, const ProviderNode* b) {
        return a->m_builtOrder > b->m_builtOrder;
    });
    for (ProviderNode* node : built)
        release(*node);
    m_changes.clear();
    m_autoDisposeChecks.clear();
    m_disposing = false;
    m_disposed = true;
}

void ProviderContainer::attachTo(QQmlEngine& engine)
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    engine.setProperty(containerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // Every engine that shows screens draws QR codes.
    QrImageProvider::installOn(engine);
}

ProviderContainer* ProviderContainer::attachedTo(const QQmlEngine* engine)
{
    if (!engine)
        return nullptr;
    return qobject_cast<ProviderContainer*>(engine->property(containerProperty).value<QObject*>());
}

ProviderContainer* ProviderContainer::attachedToEngineOf(QObject* item)
{
    ProviderContainer* container = attachedTo(qmlEngine(item));
    if (!container)
        qmlWarning(item) << "no application container is attached to this engine";
    return container;
}

} // namespace korvane
