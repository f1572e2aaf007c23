/*
 * Builds the two shared texts and carries them between the editor, the radio and the database. An
 * instance holds its own limit, counting unit and pair of message builders, so fetch, save and
 * check need no branch per text. Saving runs in a fixed order, check, send, store, so the database
 * gets a text only after the send has succeeded.
 */
#include "data/settings/node_text.h"

#include "core/common/utf8_text.h"
#include "data/database/app_database.h"
#include "data/database/database_error.h"

#include <QCoroFuture>
#include <QPointer>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace korvane {

NodeText::NodeText(QString key, QString label, QString help, int maxLength, bool inBytes,
    GetRequest getRequest, SetMessage setMessage)
    : m_key(std::move(key))
    , m_label(std::move(label))
    , m_help(std::move(help))
    , m_maxLength(maxLength)
    , m_inBytes(inBytes)
    , m_getRequest(std::move(getRequest))
    , m_setMessage(std::move(setMessage))
{
}

const NodeText& NodeText::ringtone()
{
    // Built on the first call and shared from then on, so the returned reference stays valid for
    // the rest of the program's run.
    static const NodeText text(
        u"ringtone"_s, u"Рингтон"_s,
        u"Язык передачи рингтона (RTTTL) - строка рингтона, используемая поддерживаемыми "
        u"зуммерами во внешних уведомлениях."_s,
        230, false,
        [] {
            meshtastic::AdminMessage message;
            message.set_get_ringtone_request(true);
            return message;
        },
        [](const QString& value) {
            meshtastic::AdminMessage message;
            message.set_set_ringtone_message(value.toStdString());
            return message;
        });
    return text;
}

const NodeText& NodeText::cannedMessages()
{
    static const NodeText text(
        u"cannedMessages"_s, u"Сообщения"_s, u"Сообщения разделяются |"_s, 200, true,
        [] {
            meshtastic::AdminMessage message;
            message.set_get_canned_message_module_messages_request(true);
            return message;
        },
        [](const QString& value) {
            meshtastic::AdminMessage message;
            message.set_set_canned_message_module_messages(value.toStdString());
            return message;
        });
    return text;
}

QCoro::Task<bool> NodeText::fetch(AdminSettings settings) const
{
    co_return co_await settings.send(getRequest(), true);
}

QCoro::Task<bool> NodeText::save(AdminSettings settings, AppDatabase& database, QString text) const
{
    // Thrown inside a coroutine, so the caller meets the exception when it awaits the task.
    if (const std::optional<QString> problem = check(text))
        throw Error(*problem);
    // Copied before the wait: nothing of this object is read once the radio has answered.
    const QString key = m_key;
    // Becomes null if the database object is destroyed during the wait, when the plain reference
    // would dangle.
    const QPointer<AppDatabase> target(&database);
    const bool taken = co_await settings.send(setMessage(text));
    if (!taken)
        co_return false;
    // The radio already has the new text here; the exception means that the local copy was not
    // updated.
    if (!target)
        throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);
    co_await target->storeConfigBlob(key, text.toUtf8());
    co_return true;
}

std::optional<QString> NodeText::check(const QString& text) const
{
    // The limit itself still passes. A Cyrillic letter takes two UTF-8 bytes, so 100 of them fit a
    // 200-byte limit and 101 do not.
    if (lengthOf(text) <= m_maxLength)
        return std::nullopt;
    return u"Не длиннее "_s + QString::number(m_maxLength)
        + (m_inBytes ? u" байт"_s : u" символов"_s);
}

qsizetype NodeText::lengthOf(const QString& text) const
{
    return m_inBytes ? utf8::length(text) : text.size();
}

QString NodeText::decode(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

} // namespace korvane
