#include "features/settings/channels/channel_edit_page_model.h"

#include "app/async_value.h"
#include "app/chat_providers.h"
#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "data/database/app_database.h"
#include "data/settings/channel_edit.h"
#include "data/settings/settings_form.h"

#include <QQmlEngine>

#include <QCoroTask>

#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr qint64 channelEditSecondaryRole = 2;

    bool channelEditSlotValid(int index) { return index >= 0 && index < ChannelEdit::slotCount; }

} // namespace

QString ChannelEditPageModel::titleOf(qint64 index) { return u"Канал "_s + QString::number(index); }

ChannelEditPageModel::ChannelEditPageModel(QObject* parent)
    : QObject(parent)
{
}

ChannelEditPageModel::ChannelEditPageModel(
    ProviderContainer& container, int channelIndex, bool isNew, QObject* parent)
    : ChannelEditPageModel(parent)
{
    m_index = channelIndex;
    m_new = isNew;
    attach(container);
}

ChannelEditPageModel::~ChannelEditPageModel() = default;

void ChannelEditPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ChannelEditPageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    if (container.isDisposed())
        return;
    m_canSendSubscription = container.listen(
        canSendProvider,
        [this](const bool& canSend) {
            if (canSend == m_canSend)
                return;
            m_canSend = canSend;
            Q_EMIT canSendChanged();
            Q_EMIT valuesChanged();
        },
        true);
    m_channelsSubscription = container.listen(
        channelsProvider,
        [this](const AsyncValue<QList<MeshChannel>>& channels) {
            if (!channels.hasValue())
                return;
            m_channels = channels.value();
            // The form is made once; later rows never reach it.
            if (!m_form)
                makeForm();
        },
        true);
}

void ChannelEditPageModel::setChannelIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    dropForm();
    makeForm();
    Q_EMIT slotChanged();
}

void ChannelEditPageModel::setNew(bool isNew)
{
    if (isNew == m_new)
        return;
    m_new = isNew;
    dropForm();
    makeForm();
    Q_EMIT slotChanged();
}

QString ChannelEditPageModel::title() const
{
    return channelEditSlotValid(m_index) ? titleOf(m_index) : QString();
}

QString ChannelEditPageModel::confirmText() const { return u"Сохранить канал?"_s; }

void ChannelEditPageModel::dropForm()
{
    if (!m_form)
        return;
    // Views may still point at it until they hear of the change.
    std::exchange(m_form, nullptr)->deleteLater();
    m_base = {};
    Q_EMIT formChanged();
    Q_EMIT valuesChanged();
}

void ChannelEditPageModel::makeForm()
{
    if (m_form || !m_channels || !channelEditSlotValid(m_index))
        return;
    const MeshChannel* stored = nullptr;
    for (const MeshChannel& row : std::as_const(*m_channels)) {
        if (row.index() == m_index) {
            stored = &row;
            break;
        }
    }

    const SettingsForm::Adjust adjust = [](QVariantMap& edited) { ChannelEdit::adjust(edited); };
    SettingsForm* form = nullptr;
    if (stored && !m_new) {
        m_base = ChannelEdit::settingsOf(*stored);
        form = new SettingsForm(ChannelEdit::fields(), ChannelEdit::read(m_base, stored->role()),
            adjust, &ChannelEdit::check, this);
    } else {
        m_base = {};
        QVariantMap values = ChannelEdit::fresh();
        values.insert(u"role"_s, qint64(0));
        form = new SettingsForm(ChannelEdit::fields(), values, adjust, &ChannelEdit::check, this);
        // From none to secondary: the new slot is unsaved from the start.
        form->set(u"role"_s, channelEditSecondaryRole);
    }
    QQmlEngine::setObjectOwnership(form, QQmlEngine::CppOwnership);
    connect(form, &SettingsForm::changed, this, &ChannelEditPageModel::valuesChanged);
    m_form = form;
    Q_EMIT formChanged();
    Q_EMIT valuesChanged();
}

QString ChannelEditPageModel::reservedNote() const
{
    if (!m_form)
        return {};
    const QString name = m_form->value(u"name"_s).toString();
    return ChannelEdit::isReserved(name) ? ChannelEdit::reservedNote(name) : QString();
}

bool ChannelEditPageModel::showsKeyButton() const
{
    return m_form && m_form->value(u"keySize"_s).toLongLong() > 0;
}

bool ChannelEditPageModel::isKeyButtonEnabled() const
{
    return m_form && !m_form->isSaving() && m_canSend;
}

void ChannelEditPageModel::generateKey()
{
    if (!showsKeyButton() || !isKeyButtonEnabled())
        return;
    const qint64 size = m_form->value(u"keySize"_s).toLongLong();
    m_form->set(u"key"_s, ChannelEdit::generateKey(qMin<qint64>(size, ChannelEdit::maxKeyBytes)));
}

void ChannelEditPageModel::save()
{
    if (!m_container || m_container->isDisposed() || !m_form || !m_form->canSave())
        return;
    const AdminSettings settings = m_container->read(adminSettingsProvider);
    const std::shared_ptr<AppDatabase> database = m_container->read(databaseProvider);
    SettingsForm::Save write = [settings, database, base = m_base, index = qint64(m_index)](
                                   QVariantMap values, QVariantMap) {
        return ChannelEdit::save(settings, *database, base, index, std::move(values));
    };
    const QPointer<ChannelEditPageModel> self(this);
    QCoro::connect(m_form->submit(std::move(write)), this, [self](bool saved) {
        if (self)
            Q_EMIT self->saveFinished(saved);
    });
}

} // namespace korvane
