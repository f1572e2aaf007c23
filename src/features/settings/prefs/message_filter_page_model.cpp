#include "features/settings/prefs/message_filter_page_model.h"

#include "app/app_setting_keys.h"
#include "app/chat_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "core/async/when_finished.h"
#include "data/mesh/message_filter.h"
#include "data/mesh/string_list.h"
#include "ui/kit/toasts.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace korvane {

MessageFilterPageModel::MessageFilterPageModel(QObject* parent)
    : QObject(parent)
{
}

MessageFilterPageModel::~MessageFilterPageModel() = default;

void MessageFilterPageModel::componentComplete()
{
    ProviderContainer* container = ProviderContainer::attachedToEngineOf(this);
    if (!container || container->isDisposed())
        return;
    m_container = container;
    m_subscription = container->listen(
        messageFilterProvider,
        [this](const MessageFilter& filter) {
            if (m_written && filter.words() == *m_written)
                m_written.reset();
            if (filter.isEnabled() == m_on && filter.words() == m_words)
                return;
            m_on = filter.isEnabled();
            m_words = filter.words();
            Q_EMIT changed();
        },
        true);
}

bool MessageFilterPageModel::usable() const { return m_container && !m_container->isDisposed(); }

QVariantList MessageFilterPageModel::chips() const
{
    QVariantList list;
    for (const QString& word : m_words) {
        const QString label
            = word.size() > chipLabelLimit ? word.left(chipLabelLimit) + u"…"_s : word;
        list << QVariantMap { { u"word"_s, word }, { u"label"_s, label },
            { u"regex"_s, word.startsWith(u"regex:"_s) } };
    }
    return list;
}

void MessageFilterPageModel::setOn(bool on)
{
    if (usable())
        saveSetting(*m_container, AppSettingKeys::messagesFilterOn(), on ? u"true"_s : u"false"_s);
}

bool MessageFilterPageModel::add(const QString& text)
{
    const QString word = text.trimmed();
    if (word.isEmpty() || !usable())
        return false;
    if (!compileFilterWord(word)) {
        Toasts::instance()->error(u"Неверное регулярное выражение"_s);
        return false;
    }
    const QStringList next = addFilterWord(current(), word);
    if (next != current())
        store(next);
    return true;
}

void MessageFilterPageModel::remove(const QString& word)
{
    if (!usable())
        return;
    QStringList next = current();
    next.removeAll(word);
    store(next);
}

void MessageFilterPageModel::store(const QStringList& words)
{
    m_written = words;
    whenFinished(
        saveSetting(*m_container, AppSettingKeys::messagesFilterWords(), encodeStringList(words)),
        this, [this, words](const QFuture<qint64>& done) {
            // A failed write kept the old value: edits start from what is shown again.
            if (done.resultCount() == 0 && m_written == words)
                m_written.reset();
        });
}

} // namespace korvane
