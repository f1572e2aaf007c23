#include "app/shell/shell_model.h"

#include "app/app_tab.h"
#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/link_level.h"
#include "app/provider_container.h"
#include "app/update_providers.h"
#include "core/radio/radio_session.h"

#include <QQmlEngine>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

ShellModel::ShellModel(QObject* parent)
    : QObject(parent)
{
}

ShellModel::~ShellModel() = default;

QVariantList ShellModel::tabs()
{
    QVariantList result;
    for (const AppTab& tab : AppTab::tabs()) {
        result << QVariantMap { { u"label"_s, tab.label }, { u"icon"_s, tab.icon },
            { u"selectedIcon"_s, tab.selectedIcon }, { u"root"_s, tab.root } };
    }
    return result;
}

QString ShellModel::unreadBadgeText(qint64 count)
{
    if (count <= 0)
        return {};
    return count > 99 ? u"99+"_s : QString::number(count);
}

void ShellModel::setUnreadCount(qint64 count)
{
    if (count == m_unreadCount)
        return;
    m_unreadCount = count;
    Q_EMIT unreadCountChanged();
}

int ShellModel::unreadCountValue() const
{
    return static_cast<int>(std::clamp<qint64>(
        m_unreadCount, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void ShellModel::setUpdateAvailable(bool available)
{
    if (available == m_updateAvailable)
        return;
    m_updateAvailable = available;
    Q_EMIT updateAvailableChanged();
}

void ShellModel::setRadioState(RadioState state)
{
    if (state == m_radioState)
        return;
    m_radioState = state;
    Q_EMIT radioStateChanged();
}

void ShellModel::setRadioStateValue(int state)
{
    if (state < static_cast<int>(RadioState::idle)
        || state > static_cast<int>(RadioState::waitingReconnect))
        return;
    setRadioState(static_cast<RadioState>(state));
}

QColor ShellModel::radioStateColor() const { return korvane::radioStateColor(m_radioState); }

QString ShellModel::radioStateText() const { return korvane::radioStateText(m_radioState); }

void ShellModel::setContainer(ProviderContainer* container)
{
    m_radio.reset();
    m_unread.reset();
    m_update.reset();
    if (!container)
        return;
    m_update = container->listen(
        updateBadgeProvider,
        [this](
            const std::optional<AppRelease>& release) { setUpdateAvailable(release.has_value()); },
        true);
    m_unread = container->listen(
        totalUnreadProvider, [this](const qint64& total) { setUnreadCount(total); }, true);
    m_radio = container->listen(
        radioProvider,
        [this](const std::shared_ptr<RadioSession>& session) { setRadioState(session->state()); },
        true);
}

void ShellModel::componentComplete()
{
    if (auto* container = ProviderContainer::attachedTo(qmlEngine(this)))
        setContainer(container);
}

} // namespace korvane
