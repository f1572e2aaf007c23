#include "features/settings/owner_keys/user_config_page_model.h"

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/proto/mesh.h"
#include "data/database/app_database.h"
#include "data/settings/settings_form.h"
#include "data/settings/user_section.h"

#include "meshtastic/mesh.pb.h"

#include <QQmlEngine>

#include <QCoroTask>

#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

QString UserConfigPageModel::title() { return u"Настройки пользователя"_s; }
QString UserConfigPageModel::notConnectedText() { return u"Подключитесь к своей ноде"_s; }
QString UserConfigPageModel::nodeErrorPrefix() { return u"Ошибка чтения своей ноды: "_s; }
QString UserConfigPageModel::firmwareErrorPrefix() { return u"Ошибка чтения данных прошивки: "_s; }
QString UserConfigPageModel::rebootNote()
{
    return u"После сохранения значений нода перезагрузится."_s;
}

QString UserConfigPageModel::notLoadedText(quint32 num)
{
    return u"Своя нода "_s + proto::nodeIdString(num) + u" ещё не загружена"_s;
}

QString UserConfigPageModel::hardwareModelName(qint64 model)
{
    if (model >= 0 && model <= std::numeric_limits<int>::max()
        && meshtastic::HardwareModel_IsValid(int(model)))
        return QString::fromStdString(meshtastic::HardwareModel_Name(int(model)));
    return QString::number(model);
}

UserConfigPageModel::UserConfigPageModel(QObject* parent)
    : QObject(parent)
{
}

UserConfigPageModel::UserConfigPageModel(ProviderContainer& container, QObject* parent)
    : UserConfigPageModel(parent)
{
    attach(container);
}

UserConfigPageModel::~UserConfigPageModel() = default;

void UserConfigPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void UserConfigPageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    if (container.isDisposed()) {
        rebuild();
        return;
    }
    // Every input arrives first; the form is made from all of them in one build.
    m_subscribing = true;
    m_ownNumSubscription = container.listen(
        sessionOwnNumProvider,
        [this](const std::optional<quint32>& num) {
            m_ownNum = num;
            rebuild();
        },
        true);
    m_ownNodeSubscription = container.listen(
        ownNodeProvider,
        [this](const AsyncValue<std::optional<Node>>& node) {
            m_ownNode = node;
            rebuild();
        },
        true);
    m_ownDeviceSubscription = container.listen(
        ownDeviceProvider,
        [this](const AsyncValue<OwnDevice>& device) {
            m_ownDevice = device;
            rebuild();
        },
        true);
    m_statusSubscription = container.listen(
        moduleConfigProvider(u"statusmessage"_s),
        [this](const AsyncValue<std::optional<meshtastic::ModuleConfig>>& module) {
            const std::optional<meshtastic::ModuleConfig> config = module.valueOr(std::nullopt);
            m_statusLoading = module.isLoading() && !module.hasValue();
            if (config && config->has_statusmessage())
                m_statusText = QString::fromStdString(config->statusmessage().node_status());
            else
                m_statusText.reset();
            rebuild();
        },
        true);
    m_canSendSubscription = container.listen(
        canSendProvider,
        [this](const bool& canSend) {
            if (canSend == m_canSend)
                return;
            m_canSend = canSend;
            Q_EMIT inputBlockedChanged();
        },
        true);
    m_subscribing = false;
    rebuild();
}

void UserConfigPageModel::rebuild()
{
    if (m_subscribing)
        return;
    const bool wasShowing = showsForm();
    QString message;
    bool loading = false;
    const bool nodeMissing = m_ownNode.hasValue() && !m_ownNode.value();
    if (!m_ownNum)
        message = notConnectedText();
    else if (m_ownNode.hasError())
        message = nodeErrorPrefix() + m_ownNode.errorText();
    else if (m_ownDevice.hasError())
        message = firmwareErrorPrefix() + m_ownDevice.errorText();
    else if (nodeMissing && m_ownNode.isLoading())
        loading = true;
    else if (nodeMissing)
        message = notLoadedText(*m_ownNum);
    else if (!m_ownNode.hasValue() || !m_ownDevice.hasValue() || m_statusLoading)
        loading = true;

    std::optional<Node> shown;
    if (message.isEmpty() && !loading) {
        const Node& own = *m_ownNode.value();
        const OwnDevice& device = m_ownDevice.value();
        const bool status = UserSection::supportsStatusMessage(
            device.firmware, device.metadata, m_statusText.has_value());
        const QVariantMap fresh = UserSection::read(
            own, status ? std::optional<QString>(m_statusText.value_or(QString())) : std::nullopt);
        shown = own;
        if (!m_form) {
            // The field list is fixed from here on; later builds bring in values only.
            auto* form = new SettingsForm(UserSection::fields(device.firmware, status), fresh,
                SettingsForm::Adjust(), SettingsForm::Check(), this);
            QQmlEngine::setObjectOwnership(form, QQmlEngine::CppOwnership);
            m_form = form;
            Q_EMIT formChanged();
        } else {
            // A status text the form was made without (or with) stays out of (in) it.
            QVariantMap values = fresh;
            const QVariantMap current = m_form->values();
            if (!current.contains(u"statusMessage"_s))
                values.remove(u"statusMessage"_s);
            else if (!values.contains(u"statusMessage"_s))
                values.insert(u"statusMessage"_s, m_statusText.value_or(QString()));
            if (current != values && !m_form->isDirty() && !m_form->isSaving())
                scheduleReload(values);
            else
                // A reload queued by an older build would bring back what this one replaced
                // (a status text read before a save stored the new one).
                m_pendingReload.reset();
        }
    }

    const bool changed = message != m_messageText || loading != m_loading || shown != m_shownNode;
    m_messageText = message;
    m_loading = loading;
    if (shown)
        m_shownNode = std::move(shown);
    if (changed || wasShowing != showsForm())
        Q_EMIT stateChanged();
}

void UserConfigPageModel::scheduleReload(QVariantMap fresh)
{
    const bool queued = m_pendingReload.has_value();
    m_pendingReload = std::move(fresh);
    if (queued)
        return;
    // After the current frame, and only while the page is there: the context object goes with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const std::optional<QVariantMap> values = std::exchange(m_pendingReload, std::nullopt);
            if (values && m_form && !m_form->isDirty() && !m_form->isSaving())
                m_form->reload(*values);
        },
        Qt::QueuedConnection);
}

QString UserConfigPageModel::nodeId() const
{
    return m_shownNode ? proto::nodeIdString(quint32(m_shownNode->num())) : QString();
}

QString UserConfigPageModel::hardwareModel() const
{
    return m_shownNode ? hardwareModelName(m_shownNode->hwModel()) : QString();
}

QString UserConfigPageModel::confirmText() const
{
    if (!m_shownNode)
        return QString();
    const QString name = m_shownNode->longName().isEmpty() ? nodeId() : m_shownNode->longName();
    return u"Сохранить конфигурацию пользователя в %1?"_s.arg(name);
}

void UserConfigPageModel::save()
{
    if (!m_container || m_container->isDisposed() || !m_form || !m_shownNode || !m_form->canSave())
        return;
    const AdminSettings settings = m_container->read(adminSettingsProvider);
    const std::shared_ptr<AppDatabase> database = m_container->read(databaseProvider);
    const quint32 ownNum = quint32(m_shownNode->num());
    SettingsForm::Save write
        = [settings, database, ownNum](QVariantMap values, QVariantMap initial) {
              return UserSection::save(
                  settings, *database, ownNum, std::move(values), std::move(initial));
          };
    const QPointer<UserConfigPageModel> self(this);
    QCoro::connect(m_form->submit(std::move(write)), this, [self](bool saved) {
        if (self)
            Q_EMIT self->saveFinished(saved);
    });
}

} // namespace korvane
