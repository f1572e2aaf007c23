/*
 * Edits the radio's own user entry (long name, short name, unmessagable flag) together with the
 * status text, which belongs to a separate module. read() fills the map and fields() describes the
 * form, both with the status text as an optional part. save() can send two admin messages, the
 * status first and then the owner, and updates the database after each acknowledgement. As the
 * database may close while an answer is awaited, it is held through a QPointer and checked again
 * before use.
 */
#include "data/settings/user_section.h"

#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/config_blobs_table.h"
#include "data/database/database_error.h"
#include "data/settings/bool_field_spec.h"
#include "data/settings/firmware_version.h"
#include "data/settings/section_fields.h"
#include "data/settings/still_open.h"
#include "data/settings/text_field_spec.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/module_config.pb.h"

#include <QCoroFuture>
#include <QPointer>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Used as a mask on excluded_modules: a value of 0x8001 leaves 0x8000 after the AND, so the
    // status text is not offered, while 0x0001 leaves 0.
    constexpr qint64 statusMessageExcluded = 0x8000;

    const QString longNameKey = u"longName"_s;
    const QString shortNameKey = u"shortName"_s;
    const QString unmessagableKey = u"isUnmessagable"_s;
    const QString statusKey = u"statusMessage"_s;
    // Names the cached row in the database. Unlike the four keys above, it never appears in the
    // form's map.
    const QString statusRowKey = u"module.statusmessage"_s;

    bool ownerChanged(const QVariantMap& values, const QVariantMap& initial)
    {
        // QVariantMap::value() gives an invalid QVariant for an absent key, so a key that only one
        // map holds counts as a change. The status text is left out because save() compares it
        // separately.
        for (const QString& key : { longNameKey, shortNameKey, unmessagableKey }) {
            if (values.value(key) != initial.value(key))
                return true;
        }
        return false;
    }

    // The radio took the status text: the cached status module takes it too, with its other
    // fields as they were, so a form reloaded from the cache shows what was saved. A row that
    // moved on meanwhile (the radio reported its configuration) is left to the newer value.
    QCoro::Task<void> storeStatusText(QPointer<AppDatabase> target, QString status)
    {
        // stillOpen() is asked again before every database call, since the database can go away at
        // each co_await.
        QFuture<std::optional<ConfigBlob>> reading = stillOpen(target).configBlob(statusRowKey);
        const std::optional<ConfigBlob> row = co_await reading;
        meshtastic::ModuleConfig config;
        if (row) {
            // A row that cannot be decoded, or that holds another module, leaves config empty, and
            // the new row then carries the status text alone.
            if (auto stored = proto::tryFromBuffer<meshtastic::ModuleConfig>(row->data());
                stored && stored->has_statusmessage())
                config = std::move(*stored);
        }
        config.mutable_statusmessage()->set_node_status(status.toStdString());
        // The bytes read above go along as the expected old content, which is how a row that
        // changed meanwhile is recognised. They must stay as read, so the edit is made on the
        // decoded message.
        if (row)
            co_await stillOpen(target).replaceConfigBlob(
                statusRowKey, row->data(), proto::toBuffer(config));
        else
            co_await stillOpen(target).storeConfigBlob(statusRowKey, proto::toBuffer(config));
    }

} // namespace

int UserSection::longNameBytes(QStringView firmware)
{
    // The limits are in UTF-8 bytes, not characters: 39 bytes hold 19 Cyrillic letters of two
    // bytes each, 24 bytes hold 12.
    return firmwareAtLeast(firmware, 8) ? 24 : 39;
}

bool UserSection::supportsStatusMessage(QStringView firmware,
    const std::optional<meshtastic::DeviceMetadata>& metadata, bool statusConfigStored)
{
    // Missing metadata does not rule the module out, but a missing status configuration does,
    // whatever the firmware version.
    return firmwareAtLeast(firmware, 7, 20) && statusConfigStored
        && (!metadata || (metadata->excluded_modules() & statusMessageExcluded) == 0);
}

FieldList UserSection::fields(const QString& firmware, bool statusMessage)
{
    const int longBytes = longNameBytes(firmware);
    FieldList list;
    list << std::make_shared<TextFieldSpec>(
        FieldBase { .key = longNameKey,
            .label = u"Длинное имя"_s,
            .help = u"Long Name can be up to %1 bytes long."_s.arg(longBytes) },
        longBytes);
    list << std::make_shared<TextFieldSpec>(
        FieldBase { .key = shortNameKey,
            .label = u"Короткое имя"_s,
            .help = u"Последние 4 символа MAC-адреса устройства будут добавлены к короткому имени "
                    u"для установки имени BLE устройства. Короткое имя может быть длиной до 4 "
                    u"байт."_s },
        4);
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = unmessagableKey,
        .label = u"Невозможно отправить сообщение"_s,
        .help = u"Используется для идентификации неотслеживаемых или инфраструктурных нод, чтобы "
                u"обмен сообщениями был недоступен для нод, которые никогда не ответят."_s });
    if (statusMessage) {
        list << std::make_shared<TextFieldSpec>(
            FieldBase { .key = statusKey,
                .label = u"Состояние сообщения"_s,
                .help = u"Публичное сообщение о статусе, которое отправляется в сеть при "
                        u"изменении и каждые 12 часов."_s },
            80);
    }
    return list;
}

QVariantMap UserSection::read(const Node& own, const std::optional<QString>& statusMessage)
{
    QVariantMap values { { longNameKey, own.longName() }, { shortNameKey, own.shortName() },
        { unmessagableKey, own.isUnmessagable() } };
    // The key is left out rather than filled with an empty text, because save() takes its presence
    // as the sign that the form has a status field.
    if (statusMessage)
        values.insert(statusKey, *statusMessage);
    return values;
}

QCoro::Task<bool> UserSection::save(AdminSettings settings, AppDatabase& database, quint32 ownNum,
    QVariantMap values, QVariantMap initial)
{
    // The database may be replaced (and closed) while the radio takes its time to answer.
    const QPointer<AppDatabase> target(&database);
    // All three owner values are taken before anything is sent, so a map lacking one is refused
    // before the radio has accepted half of the edit.
    const QString longName = section_fields::take(values, longNameKey).toString();
    const QString shortName = section_fields::take(values, shortNameKey).toString();
    const bool isUnmessagable = section_fields::take(values, unmessagableKey).toBool();

    if (values.contains(statusKey)) {
        const QString status = values.value(statusKey).toString();
        // With no earlier status to compare against, the text counts as changed and is sent, even
        // when it is empty.
        if (!initial.contains(statusKey) || initial.value(statusKey).toString() != status) {
            meshtastic::AdminMessage message;
            message.mutable_set_module_config()->mutable_statusmessage()->set_node_status(
                status.toStdString());
            auto sending = settings.send(std::move(message));
            // Without an acknowledgement the save ends here: the cached status stays as it was and
            // the owner message is not sent.
            if (!co_await std::move(sending))
                co_return false;
            QCoro::Task<void> storing = storeStatusText(target, status);
            co_await std::move(storing);
            // A change to the status alone needs no owner message. An empty `initial` gives
            // nothing to compare with, so the owner is then sent as well.
            if (!ownerChanged(values, initial) && !initial.isEmpty())
                co_return true;
        }
    }

    // The owner travels as a whole: all three fields are set even if one of them changed.
    meshtastic::AdminMessage message;
    meshtastic::User* owner = message.mutable_set_owner();
    owner->set_long_name(longName.toStdString());
    owner->set_short_name(shortName.toStdString());
    owner->set_is_unmessagable(isUnmessagable);
    auto sending = settings.send(std::move(message));
    const bool acknowledged = co_await std::move(sending);
    if (acknowledged) {
        // The radio has already accepted the owner at this point. The exception keeps a lost
        // database apart from a result of false, which means that the radio did not acknowledge.
        if (!target)
            throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);
        // ownNum selects the node to update in the database; it plays no part in the message to
        // the radio.
        auto updating = target->updateOwner(ownNum, longName, shortName, isUnmessagable);
        co_await updating;
    }
    co_return acknowledged;
}

} // namespace korvane
