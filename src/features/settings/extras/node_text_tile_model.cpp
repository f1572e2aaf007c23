#include "features/settings/extras/node_text_tile_model.h"

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "data/database/app_database.h"
#include "data/settings/node_text.h"
#include "ui/kit/toasts.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const NodeText* nodeTextOfKey(const QString& key)
    {
        for (const NodeText* text : { &NodeText::ringtone(), &NodeText::cannedMessages() }) {
            if (text->key() == key)
                return text;
        }
        return nullptr;
    }

    // Asks the radio for the text; its answer reaches the stored row. A request the radio never
    // took changes nothing worth telling.
    QCoro::Task<void> requestNodeText(const NodeText& text, AdminSettings settings)
    {
        try {
            QCoro::Task<bool> asking = text.fetch(std::move(settings));
            co_await std::move(asking);
        } catch (...) {
        }
    }

} // namespace

QString NodeTextTileModel::savedText() { return u"Сохранено"_s; }
QString NodeTextTileModel::notAcknowledgedText() { return u"Нода не подтвердила"_s; }
QString NodeTextTileModel::errorPrefix() { return u"Ошибка: "_s; }

NodeTextTileModel::NodeTextTileModel(QObject* parent)
    : QObject(parent)
{
}

NodeTextTileModel::NodeTextTileModel(
    ProviderContainer& container, const QString& textKey, QObject* parent)
    : QObject(parent)
    , m_textKey(textKey)
    , m_nodeText(nodeTextOfKey(textKey))
{
    attach(container);
}

NodeTextTileModel::~NodeTextTileModel() = default;

void NodeTextTileModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void NodeTextTileModel::attach(ProviderContainer& container)
{
    m_container = &container;
    subscribe();
}

void NodeTextTileModel::setTextKey(const QString& textKey)
{
    if (textKey == m_textKey)
        return;
    m_textKey = textKey;
    m_nodeText = nodeTextOfKey(textKey);
    // Another text: nothing of the old one counts.
    m_storedSubscription.reset();
    m_received.reset();
    m_fetched = false;
    m_text.clear();
    Q_EMIT textKeyChanged();
    Q_EMIT textChanged();
    Q_EMIT textReplaced();
    if (m_container)
        subscribe();
    noteCanSave();
}

QString NodeTextTileModel::label() const { return m_nodeText ? m_nodeText->label() : QString(); }

QString NodeTextTileModel::help() const { return m_nodeText ? m_nodeText->help() : QString(); }

void NodeTextTileModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    noteCanSave();
}

QString NodeTextTileModel::counter() const
{
    if (!m_nodeText)
        return {};
    return QString::number(m_nodeText->lengthOf(m_text)) + u'/'
        + QString::number(m_nodeText->maxLength());
}

QString NodeTextTileModel::error() const
{
    return m_nodeText ? m_nodeText->check(m_text).value_or(QString()) : QString();
}

bool NodeTextTileModel::canSave() const
{
    return m_nodeText && !m_saving && m_text != m_received.value_or(QString())
        && !m_nodeText->check(m_text);
}

void NodeTextTileModel::subscribe()
{
    if (!m_container || m_container->isDisposed() || !m_nodeText)
        return;
    ProviderContainer& container = *m_container;
    if (!m_fetched) {
        m_fetched = true;
        requestNodeText(*m_nodeText, container.read(adminSettingsProvider));
    }
    m_storedSubscription = container.listen(
        nodeTextProvider(m_nodeText->key()),
        [this](const AsyncValue<std::optional<QString>>& stored) {
            if (stored.hasValue())
                onStored(stored.value());
        },
        true);
}

void NodeTextTileModel::onStored(const std::optional<QString>& stored)
{
    if (!stored || stored == m_received)
        return;
    m_received = stored;
    if (m_text != *stored) {
        m_text = *stored;
        Q_EMIT textChanged();
    }
    Q_EMIT textReplaced();
    noteCanSave();
}

void NodeTextTileModel::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
    noteCanSave();
}

void NodeTextTileModel::noteCanSave()
{
    const bool now = canSave();
    if (now == m_lastCanSave)
        return;
    m_lastCanSave = now;
    Q_EMIT canSaveChanged();
}

void NodeTextTileModel::save() { saveTask(); }

QCoro::Task<void> NodeTextTileModel::saveTask()
{
    if (!canSave() || !m_container || m_container->isDisposed())
        co_return;
    const QPointer<NodeTextTileModel> self(this);
    const NodeText& nodeText = *m_nodeText;
    const AdminSettings settings = m_container->read(adminSettingsProvider);
    const std::shared_ptr<AppDatabase> database = m_container->read(databaseProvider);
    setSaving(true);
    QString toast;
    bool taken = false;
    try {
        QCoro::Task<bool> saving = nodeText.save(settings, *database, m_text);
        taken = co_await std::move(saving);
        toast = taken ? savedText() : notAcknowledgedText();
    } catch (...) {
        toast = errorPrefix() + errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (taken)
        Toasts::instance()->success(toast);
    else
        Toasts::instance()->error(toast);
    self->setSaving(false);
}

} // namespace korvane
