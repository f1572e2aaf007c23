/*
 * Keeps a service's availability flag and its explanation in step, announcing either change
 * through one signal. State is assigned before the signal goes out, so slots read the new values.
 */
#include "core/platform/platform_service.h"

namespace korvane {

PlatformService::PlatformService(QObject* parent)
    : QObject(parent)
{
}

PlatformService::~PlatformService() = default;

void PlatformService::setAvailable()
{
    if (m_available)
        return;
    m_available = true;
    m_unavailableText.clear();
    Q_EMIT availabilityChanged();
}

void PlatformService::setUnavailable(const QString& text)
{
    // A different text while already unavailable still counts as a change.
    if (!m_available && m_unavailableText == text)
        return;
    m_available = false;
    m_unavailableText = text;
    Q_EMIT availabilityChanged();
}

} // namespace korvane
