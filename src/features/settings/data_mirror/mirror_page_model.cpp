#include "features/settings/data_mirror/mirror_page_model.h"

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "data/database/app_database.h"
#include "mirror/mirror_api.h"
#include "mirror/mirror_realtime.h"

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace korvane {

MirrorPageModel::MirrorPageModel(QObject* parent)
    : QObject(parent)
{
}

MirrorPageModel::MirrorPageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

MirrorPageModel::~MirrorPageModel() = default;

void MirrorPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void MirrorPageModel::attach(ProviderContainer& container)
{
    if (container.isDisposed())
        return;
    m_container = &container;
    m_configSubscription = container.listen(
        mirrorConfigProvider,
        [this](const AsyncValue<MirrorConfig>& config) {
            if (!config.hasValue())
                return;
            m_config = config.value();
            // Once per page: a later change of the stored address leaves the field alone.
            if (!m_seeded) {
                m_seeded = true;
                m_address = m_config->address;
            }
            Q_EMIT changed();
        },
        true);
    m_realtimeSubscription = container.listen(
        mirrorRealtimeProvider,
        [this](const std::shared_ptr<MirrorRealtime>& realtime) {
            m_realtime = realtime;
            Q_EMIT changed();
        },
        true);
    m_hiddenSubscription = container.listen(
        hiddenChannelsProvider,
        [this](const AsyncValue<QSet<QString>>& hidden) {
            if (hidden.hasValue())
                m_hiddenRows.setKeys(hidden.value());
        },
        true);
}

bool MirrorPageModel::usable() const { return m_container && !m_container->isDisposed(); }

QString MirrorPageModel::stateText(const MirrorRealtime* realtime)
{
    if (!realtime)
        return u"Ожидание"_s;
    switch (realtime->state()) {
    case MirrorState::idle:
        return u"Ожидание"_s;
    case MirrorState::connecting:
        return u"Подключение…"_s;
    case MirrorState::connected:
        return u"На связи"_s;
    case MirrorState::waiting:
        return u"Нет связи, повтор через "_s + QString::number(realtime->retryIn()) + u" с"_s;
    }
    return u"Ожидание"_s;
}

QString MirrorPageModel::subtitle() const
{
    return isOn() ? stateText(m_realtime.get()) : u"Выключено"_s;
}

bool MirrorPageModel::isChanged() const
{
    return !m_config || m_address.trimmed() != m_config->address;
}

QString MirrorPageModel::usedText() const
{
    const std::optional<QUrl> url = normalizeMirrorUrl(m_address);
    return url ? u"Будет использован: "_s + url->toString() : QString();
}

QString MirrorPageModel::addressError() const
{
    return !m_address.trimmed().isEmpty() && !normalizeMirrorUrl(m_address) ? u"Неверный адрес"_s
                                                                            : QString();
}

QString MirrorPageModel::buttonText() const
{
    return isOn() && isChanged() ? u"Проверить и применить"_s : u"Проверить и включить"_s;
}

bool MirrorPageModel::buttonEnabled() const
{
    return !m_checking && normalizeMirrorUrl(m_address).has_value() && !(isOn() && !isChanged());
}

bool MirrorPageModel::showsReconnect() const
{
    return isOn() && m_realtime && m_realtime->state() != MirrorState::connected;
}

QString MirrorPageModel::resultText() const
{
    return m_error.value_or(m_success.value_or(QString()));
}

void MirrorPageModel::setAddress(const QString& text)
{
    if (text == m_address && !m_error && !m_success)
        return;
    m_address = text;
    m_error.reset();
    m_success.reset();
    Q_EMIT changed();
}

void MirrorPageModel::toggle(bool on)
{
    if (on)
        checkAndEnable();
    else
        disable();
}

void MirrorPageModel::checkAndEnable()
{
    if (!usable() || m_checking)
        return;
    const std::optional<QUrl> base = normalizeMirrorUrl(m_address);
    if (!base) {
        m_success.reset();
        m_error = u"Неверный адрес"_s;
        Q_EMIT changed();
        return;
    }
    m_checking = true;
    m_error.reset();
    m_success.reset();
    Q_EMIT changed();
    checkTask(*base, m_address.trimmed());
}

QCoro::Task<void> MirrorPageModel::checkTask(QUrl base, QString typed)
{
    const QPointer<MirrorPageModel> guard(this);
    ProviderContainer* container = m_container;
    const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
    // A client of its own: the check must not touch the mirror in use.
    const auto api = std::make_shared<MirrorApi>(base, *container->read(timeSourceProvider));
    std::optional<int> count;
    std::exception_ptr failure;
    try {
        QCoro::Task<int> probing = api->probe();
        const int nodes = co_await std::move(probing);
        const QFuture<qint64> storingAddress = db->setSetting(MirrorConfig::addressKey(), typed);
        co_await storingAddress;
        const QFuture<qint64> enabling = db->setSetting(MirrorConfig::enabledKey(), u"true"_s);
        co_await enabling;
        count = nodes;
    } catch (...) {
        failure = std::current_exception();
    }
    api->close();
    if (!guard)
        co_return;
    if (failure)
        guard->m_error = u"Не удалось: "_s + errorMessage(failure);
    else if (count)
        guard->m_success = u"Зеркало отвечает, нод: "_s + QString::number(*count);
    guard->m_checking = false;
    Q_EMIT guard->changed();
}

void MirrorPageModel::disable()
{
    if (!usable() || m_checking)
        return;
    m_container->read(databaseProvider)->setSetting(MirrorConfig::enabledKey(), u"false"_s);
}

void MirrorPageModel::reconnect()
{
    if (showsReconnect())
        m_realtime->reconnectNow();
}

void MirrorPageModel::unhide(const QString& channelKey)
{
    if (usable())
        m_container->read(databaseProvider)->unhideChannel(channelKey);
}

} // namespace korvane
