#include "features/settings/home/hardware_ids_dialog_model.h"

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/radio/endpoint.h"
#include "core/radio/radio_session.h"
#include "core/radio/radio_target.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString HardwareIdsDialogModel::copiedText() { return u"Скопировано"_s; }

HardwareIdsDialogModel::HardwareIdsDialogModel(QObject* parent)
    : QObject(parent)
{
}

HardwareIdsDialogModel::HardwareIdsDialogModel(ProviderContainer& container, QObject* parent)
    : HardwareIdsDialogModel(parent)
{
    attach(container);
}

HardwareIdsDialogModel::~HardwareIdsDialogModel()
{
    QObject::disconnect(m_changedConnection);
    QObject::disconnect(m_packetsConnection);
}

void HardwareIdsDialogModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void HardwareIdsDialogModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_radioSubscription = container.listen(
        radioProvider,
        [this](const std::shared_ptr<RadioSession>& session) { follow(session); }, true);
}

void HardwareIdsDialogModel::follow(const std::shared_ptr<RadioSession>& session)
{
    QObject::disconnect(m_changedConnection);
    QObject::disconnect(m_packetsConnection);
    m_session = session;
    if (m_session) {
        m_changedConnection = QObject::connect(
            m_session.get(), &RadioSession::changed, this, &HardwareIdsDialogModel::refresh);
        // The own node's records arrive as messages, without a state change.
        m_packetsConnection = QObject::connect(m_session.get(), &RadioSession::packets, this,
            [this](const meshtastic::FromRadio& message) {
                if (message.has_my_info() || message.has_metadata() || message.has_node_info()
                    || message.has_config_complete_id())
                    refresh();
            });
    }
    refresh();
}

HardwareIds HardwareIdsDialogModel::idsOf(const RadioSession& session)
{
    std::optional<QString> connection;
    if (const std::optional<RadioTarget>& target = session.target())
        connection = endpointKindName(target->endpoint().kind()) + u" · "_s + target->title();
    return HardwareIds(session.myInfo(), session.ownUser(), session.metadata(), connection);
}

void HardwareIdsDialogModel::refresh()
{
    m_ids = m_session ? idsOf(*m_session) : HardwareIds();
    const bool available = isAvailable();
    const QString text = m_ids.asText();
    if (available == m_lastAvailable && text == m_lastText)
        return;
    m_lastAvailable = available;
    m_lastText = text;
    Q_EMIT idsChanged();
}

QVariantList HardwareIdsDialogModel::rows() const
{
    QVariantList out;
    if (!isAvailable())
        return out;
    for (const HardwareIds::Row& row : m_ids.rows())
        out << QVariantMap { { u"label"_s, row.first }, { u"value"_s, row.second } };
    return out;
}

void HardwareIdsDialogModel::copy()
{
    if (!isAvailable())
        return;
    Clipboard::setText(m_ids.asText());
    Toasts::instance()->success(copiedText());
}

} // namespace korvane
