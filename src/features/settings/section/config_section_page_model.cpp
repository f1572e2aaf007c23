#include "features/settings/section/config_section_page_model.h"

#include "app/chat_providers.h"
#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "data/database/app_database.h"
#include "data/settings/section_entry.h"
#include "data/settings/settings_form.h"
#include "features/settings/section/config_section_spec.h"
#include "features/settings/section/section_caps.h"

#include <QQmlEngine>

#include <QCoroTask>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

QString ConfigSectionPageModel::notConnectedText() { return u"Подключитесь к своей ноде"_s; }
QString ConfigSectionPageModel::readErrorPrefix() { return u"Ошибка чтения конфигурации: "_s; }
QString ConfigSectionPageModel::notSentText() { return u"Нода ещё не прислала эти настройки"_s; }

ConfigSectionPageModel::ConfigSectionPageModel(QObject* parent)
    : QObject(parent)
{
    QQmlEngine::setObjectOwnership(&m_footerExtras, QQmlEngine::CppOwnership);
}

ConfigSectionPageModel::ConfigSectionPageModel(
    ProviderContainer& container, const QString& section, QObject* parent)
    : ConfigSectionPageModel(parent)
{
    m_section = section;
    m_spec = ConfigSectionSpec::find(section);
    attach(container);
}

ConfigSectionPageModel::~ConfigSectionPageModel() = default;

void ConfigSectionPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ConfigSectionPageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    subscribe();
}

QString ConfigSectionPageModel::title() const { return m_spec ? m_spec->title : QString(); }

QString ConfigSectionPageModel::confirmText() const
{
    return m_spec ? m_spec->confirmText : QString();
}

void ConfigSectionPageModel::setSection(const QString& section)
{
    if (section == m_section)
        return;
    m_section = section;
    m_spec = ConfigSectionSpec::find(section);
    if (m_container) {
        unsubscribe();
        subscribe();
    }
    Q_EMIT sectionChanged();
}

template <class M>
void ConfigSectionPageModel::listenSection(
    const ProviderFamily<QString, AsyncValue<std::optional<M>>>& family)
{
    m_sectionSubscription = m_container->listen(
        family(m_spec->section()),
        [this](const AsyncValue<std::optional<M>>& value) {
            m_sectionLoading = value.isLoading();
            m_sectionError
                = value.hasError() ? std::optional<QString>(value.errorText()) : std::nullopt;
            if (value.hasValue() && value.value())
                m_stored = std::make_shared<const M>(*value.value());
            else
                m_stored.reset();
            rebuild();
        },
        true);
}

void ConfigSectionPageModel::subscribe()
{
    if (!m_container || m_container->isDisposed() || !m_spec || !m_spec->entry) {
        rebuild();
        return;
    }
    // Every input arrives first; the form is made from all of them in one build.
    m_subscribing = true;
    ProviderContainer& container = *m_container;
    m_ownNumSubscription = container.listen(
        sessionOwnNumProvider,
        [this](const std::optional<quint32>& num) {
            m_ownNum = num;
            rebuild();
        },
        true);
    if (m_spec->entry->envelope == SectionEntry::Envelope::config)
        listenSection(configProvider);
    else
        listenSection(moduleConfigProvider);
    m_ownDeviceSubscription = container.listen(
        ownDeviceProvider,
        [this](const AsyncValue<OwnDevice>& device) {
            m_ownDevice = device;
            rebuild();
        },
        true);
    m_ownNodeSubscription = container.listen(
        ownNodeProvider,
        [this](const AsyncValue<std::optional<Node>>& node) {
            m_ownNode = node.valueOr(std::nullopt);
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
    m_channelsSubscription = container.listen(
        channelsProvider,
        [this](const AsyncValue<QList<MeshChannel>>& channels) {
            m_channels = channels.valueOr({});
            rebuild();
        },
        true);
    for (const QString& section : m_spec->readsConfig) {
        m_extraConfigSubscriptions.push_back(container.listen(
            configProvider(section),
            [this, section](const AsyncValue<std::optional<meshtastic::Config>>& config) {
                if (config.hasValue() && config.value())
                    m_extraConfigs.insert(section, *config.value());
                else
                    m_extraConfigs.remove(section);
                rebuild();
            },
            true));
    }
    m_subscribing = false;
    rebuild();
}

void ConfigSectionPageModel::unsubscribe()
{
    m_ownNumSubscription.reset();
    m_sectionSubscription.reset();
    m_ownDeviceSubscription.reset();
    m_ownNodeSubscription.reset();
    m_canSendSubscription.reset();
    m_channelsSubscription.reset();
    m_extraConfigSubscriptions.clear();
    m_ownNum.reset();
    m_sectionLoading = true;
    m_sectionError.reset();
    m_stored.reset();
    m_ownDevice = AsyncValue<OwnDevice>();
    m_ownNode.reset();
    m_channels.clear();
    m_extraConfigs.clear();
    m_caps = {};
    m_pendingReload.reset();
    if (m_form) {
        // Views may still point at them until they hear of the change.
        std::exchange(m_form, nullptr)->deleteLater();
        for (SectionExtrasModel* extras : std::as_const(m_groupExtras))
            extras->deleteLater();
        m_groupExtras.clear();
        Q_EMIT formChanged();
    }
}

void ConfigSectionPageModel::rebuild()
{
    if (m_subscribing)
        return;
    // Taken before the form is made: a form that shows from this build on must be announced,
    // also when the texts and the spinner stay as they were (a section set after the page was
    // made, whose stored message is there at once).
    const bool wasShowing = showsForm();
    QString message;
    std::optional<QVariantMap> fresh;
    if (m_spec) {
        if (!m_ownNum)
            message = notConnectedText();
        else if (m_sectionError)
            message = readErrorPrefix() + *m_sectionError;
        else if (!m_stored && !m_sectionLoading)
            message = notSentText();
        else if (m_ownDevice.hasError() && !m_ownDevice.hasValue())
            // A device record that cannot be read would otherwise keep the spinner for good.
            message = readErrorPrefix() + m_ownDevice.errorText();
        if (message.isEmpty() && m_stored && m_ownDevice.hasValue()) {
            try {
                fresh = m_spec->entry->read(*m_stored);
            } catch (...) {
                message = readErrorPrefix() + errorMessage(std::current_exception());
            }
        }
    }
    const bool loading = m_spec && message.isEmpty() && !fresh;

    if (fresh) {
        m_caps = SectionCaps::from(m_ownDevice.value(), m_ownNode, m_channels);
        if (!m_form) {
            // The field list is fixed from here on; later capabilities reach only the save.
            auto* form = new SettingsForm(m_spec->entry->fields(m_caps), *fresh,
                m_spec->entry->adjust, m_spec->entry->check, this);
            QQmlEngine::setObjectOwnership(form, QQmlEngine::CppOwnership);
            connect(form, &SettingsForm::changed, this, &ConfigSectionPageModel::updateExtras);
            for (const auto& field : form->fields()) {
                SectionExtrasModel*& extras = m_groupExtras[field->group().value_or(QString())];
                if (!extras) {
                    extras = new SectionExtrasModel(this);
                    QQmlEngine::setObjectOwnership(extras, QQmlEngine::CppOwnership);
                }
            }
            m_form = form;
            Q_EMIT formChanged();
        } else if (m_form->values() != *fresh && !m_form->isDirty() && !m_form->isSaving()) {
            scheduleReload(*fresh);
        }
    }

    const bool changed = message != m_messageText || loading != m_loading;
    m_messageText = message;
    m_loading = loading;
    updateExtras();
    if (changed || wasShowing != showsForm())
        Q_EMIT stateChanged();
}

void ConfigSectionPageModel::scheduleReload(QVariantMap fresh)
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
            if (values && m_form)
                m_form->reload(*values);
        },
        Qt::QueuedConnection);
}

void ConfigSectionPageModel::updateExtras()
{
    QList<SectionExtra> footer;
    QMap<QString, QList<SectionExtra>> groups;
    if (m_spec && m_form && m_stored && m_ownDevice.hasValue()) {
        const QVariantMap values = m_form->values();
        const SectionExtrasInput input { values, *m_stored, m_ownDevice.value(), m_ownNode,
            m_channels, m_extraConfigs };
        if (m_spec->footer)
            footer = m_spec->footer(input);
        if (m_spec->groupExtras)
            groups = m_spec->groupExtras(input);
    }
    m_footerExtras.setRows(footer);
    for (auto it = m_groupExtras.cbegin(); it != m_groupExtras.cend(); ++it)
        it.value()->setRows(groups.value(it.key()));
}

SectionExtrasModel* ConfigSectionPageModel::groupExtras(const QString& group) const
{
    return m_groupExtras.value(group);
}

QVariantMap ConfigSectionPageModel::groupExtrasMap() const
{
    QVariantMap out;
    for (auto it = m_groupExtras.cbegin(); it != m_groupExtras.cend(); ++it)
        out.insert(it.key(), QVariant::fromValue(it.value()));
    return out;
}

void ConfigSectionPageModel::save()
{
    if (!m_container || m_container->isDisposed() || !m_spec || !m_form || !m_stored
        || !m_form->canSave())
        return;
    const AdminSettings settings = m_container->read(adminSettingsProvider);
    const std::shared_ptr<AppDatabase> database = m_container->read(databaseProvider);
    const std::shared_ptr<const google::protobuf::Message> stored = m_stored;
    const DeviceCaps caps = m_caps;
    const SectionEntry* entry = m_spec->entry;
    SettingsForm::Save write
        = [settings, database, stored, caps, entry](QVariantMap values, QVariantMap) {
              return entry->save(settings, *database, *stored, std::move(values), caps);
          };
    // The follow-up of an acknowledged save belongs to the radio, not to the page: it runs when
    // the page has gone meanwhile, while nothing of the page is touched then.
    const ConfigSectionSpec* spec = m_spec;
    const QPointer<ProviderContainer> container = m_container;
    const QPointer<ConfigSectionPageModel> self(this);
    QCoro::connect(
        m_form->submit(std::move(write)), container.data(), [spec, container, self](bool saved) {
            if (saved && spec->afterSave && container && !container->isDisposed())
                spec->afterSave(*container);
            if (self)
                Q_EMIT self->saveFinished(saved);
        });
}

void ConfigSectionPageModel::act(const QString& action)
{
    if (!m_spec || !m_form || !m_container || m_container->isDisposed())
        return;
    const auto found = m_spec->actions.constFind(action);
    if (found != m_spec->actions.cend())
        found.value()(*m_form, *m_container);
}

} // namespace korvane
