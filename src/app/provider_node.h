#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace korvane {

class ProviderContainer;

// The untyped half of one provider's slot in a container: its build state, the providers it
// watched during its last build and those that watch it, the clean-ups registered for the
// current value and the listeners. The typed half (TypedProviderNode) holds the value. Nodes are
// made by the container on first use and live as long as the container; all the rules (when to
// build, rebuild, clean up and dispose) are the container's. UI thread only.
class KORVANE_APP_EXPORT ProviderNode {
public:
    virtual ~ProviderNode();
    ProviderNode(const ProviderNode&) = delete;
    ProviderNode& operator=(const ProviderNode&) = delete;

    ProviderContainer& container() const { return m_container; }
    // For diagnostics only; never a key.
    const QString& name() const { return m_name; }
    bool isBuilt() const { return m_phase == Phase::built; }
    bool isBuilding() const { return m_phase == Phase::building; }
    // Disposed as soon as nothing watches or listens to it any more.
    bool autoDisposes() const { return m_autoDispose; }
    int dependentCount() const { return int(m_dependents.size()); }
    int listenerCount() const { return int(m_listeners.size()); }
    // Raised by every build and every disposal; a callback registered by an older build checks
    // it before it touches the value.
    quint64 generation() const { return m_generation; }

protected:
    ProviderNode(ProviderContainer& container, QString name, bool autoDispose);

    // Runs the build and stores its value; throws what the build throws (nothing is stored then).
    virtual void computeValue() = 0;
    // Drops the stored value (destroying an object the value owns).
    virtual void releaseValue() = 0;

private:
    friend class ProviderContainer;

    enum class Phase { unbuilt, building, built };

    ProviderContainer& m_container;
    QString m_name;
    bool m_autoDispose = false;
    Phase m_phase = Phase::unbuilt;
    // A watched provider changed while this one was being built.
    bool m_staleDuringBuild = false;
    quint64 m_generation = 0;
    // When the last build finished, in container order; disposal runs newest first.
    quint64 m_builtOrder = 0;
    QList<ProviderNode*> m_dependencies;
    QList<ProviderNode*> m_dependents;
    std::vector<std::function<void()>> m_cleanups;
    // Each listener reads the value itself (the typed side wraps the callback).
    std::map<quint64, std::function<void()>> m_listeners;
};

} // namespace korvane
