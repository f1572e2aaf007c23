/*
 * Moves a radio's configuration between the local database, a profile file and the radio itself.
 * For an export, loadProfileSource gathers the cached rows and buildProfile copies them into one
 * DeviceProfile. For an import, parseProfile or readProfileFile yields the profile, planProfile
 * turns it into labelled items that hold finished admin messages, and applyProfile sends the
 * chosen items inside an edit transaction. Sections are matched by protobuf reflection on field
 * name and type, and their json names serve as keys for labels, exclusions and lookups. The order
 * in which planProfile appends items is the order of writing, except that items marked afterCommit
 * wait for the commit.
 */
#include "data/settings/device_profile.h"

#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/channels_table.h"
#include "data/database/config_blobs_table.h"
#include "data/database/connection.h"
#include "data/database/database.h"
#include "data/database/nodes_table.h"
#include "data/database/result_row.h"
#include "data/settings/channel_import.h"
#include "data/settings/channel_link.h"
#include "data/settings/channel_link_error.h"
#include "data/settings/firmware_version.h"
#include "data/settings/profile_file_error.h"

#include "meshtastic/localonly.pb.h"

#include <QCoroFuture>
#include <QFile>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/util/message_differencer.h>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using google::protobuf::Descriptor;
    using google::protobuf::FieldDescriptor;
    using google::protobuf::Message;

    // Names for the two steps that belong to no item; they reach the caller as failedStep when
    // such a step goes wrong.
    const QString commitLabel = u"Сохранение на ноде"_s;
    const QString beginLabel = u"Начало редактирования"_s;

    // Asked by both buildProfile and planProfile, so an excluded module is neither exported nor
    // written from a file that happens to hold it. The names are json names, as sectionsOf
    // produces them.
    bool neverCarried(const QString& module)
    {
        return module == u"remoteHardware"_s || module == u"meshBeacon"_s;
    }

    QString moduleLabel(const QString& module)
    {
        static const QMap<QString, QString> labels {
            { u"mqtt"_s, u"MQTT"_s },
            { u"serial"_s, u"Серийный порт"_s },
            { u"externalNotification"_s, u"Внешние уведомления"_s },
            { u"storeForward"_s, u"Хранение и пересылка"_s },
            { u"rangeTest"_s, u"Проверка дальности"_s },
            { u"telemetry"_s, u"Телеметрия"_s },
            { u"cannedMessage"_s, u"Сохраненные сообщения"_s },
            { u"audio"_s, u"Звук"_s },
            { u"neighborInfo"_s, u"Информация о соседях"_s },
            { u"ambientLighting"_s, u"Окружающее освещение"_s },
            { u"detectionSensor"_s, u"Датчик обнаружения"_s },
            { u"paxcounter"_s, u"Счетчик прохожих"_s },
            { u"statusmessage"_s, u"Статус"_s },
            { u"trafficManagement"_s, u"Управление движением"_s },
            { u"tak"_s, u"TAK"_s },
        };
        // A module without an entry is shown under its json name instead of an empty label.
        return labels.value(module, module);
    }

    // Why the radio cannot take `module`; none when it can.
    std::optional<QString> unsupported(const QString& module, const QString& firmware)
    {
        // Tested before the firmware text, so this module is refused even when the version is
        // unknown. The version-bound modules below are let through in that case, since nothing
        // rules them out.
        if (module == u"tak"_s)
            return u"не поддерживается прошивкой"_s;
        if (firmware.isEmpty())
            return std::nullopt;
        if (module == u"statusmessage"_s && !firmwareAtLeast(firmware, 7, 20))
            return u"нужна прошивка 2.7.20+"_s;
        if (module == u"trafficManagement"_s && !firmwareAtLeast(firmware, 8))
            return u"нужна прошивка 2.8+"_s;
        return std::nullopt;
    }

    // The set member of the envelope's oneof; null when none is set.
    const FieldDescriptor* setVariant(const Message& envelope)
    {
        const Descriptor* type = envelope.GetDescriptor();
        if (type->oneof_decl_count() == 0)
            return nullptr;
        return envelope.GetReflection()->GetOneofFieldDescriptor(envelope, type->oneof_decl(0));
    }

    // Copies the envelope's set variant into the field of `local` with the same name, when
    // `local` has one of that message type.
    void copyVariantInto(const Message& envelope, Message& local)
    {
        const FieldDescriptor* variant = setVariant(envelope);
        if (!variant)
            return;
        // The envelope and the local message number their fields independently, so the match goes
        // by name. The type comparison is needed because protobuf's CopyFrom aborts when the two
        // messages have different descriptors.
        const FieldDescriptor* target = local.GetDescriptor()->FindFieldByName(variant->name());
        if (!target || target->message_type() != variant->message_type())
            return;
        local.GetReflection()
            ->MutableMessage(&local, target)
            ->CopyFrom(envelope.GetReflection()->GetMessage(envelope, variant));
    }

    // The set message fields of `local` as envelopes of type E holding that one variant, by json
    // name, in the field order of `local`.
    template <class E> QList<std::pair<QString, E>> sectionsOf(const Message& local)
    {
        QList<std::pair<QString, E>> sections;
        const Descriptor* type = local.GetDescriptor();
        const google::protobuf::Reflection* reflection = local.GetReflection();
        for (int i = 0; i < type->field_count(); ++i) {
            const FieldDescriptor* field = type->field(i);
            // Scalar fields have no envelope variant and are passed over. Presence decides and not
            // content: a section that is set but holds nothing except default values still gives
            // an entry, while an absent one gives none and so leads to no write.
            if (field->type() != FieldDescriptor::TYPE_MESSAGE
                || !reflection->HasField(local, field))
                continue;
            E envelope;
            const FieldDescriptor* variant = E::descriptor()->FindFieldByName(field->name());
            if (!variant || variant->message_type() != field->message_type())
                continue;
            envelope.GetReflection()
                ->MutableMessage(&envelope, variant)
                ->CopyFrom(reflection->GetMessage(local, field));
            sections.append({ QString::fromStdString(field->json_name()), std::move(envelope) });
        }
        return sections;
    }

    // Returns a copy, so the result does not depend on the list staying alive.
    template <class E>
    std::optional<E> sectionNamed(const QList<std::pair<QString, E>>& sections, const QString& name)
    {
        for (const auto& [key, envelope] : sections) {
            if (key == name)
                return envelope;
        }
        return std::nullopt;
    }

    meshtastic::AdminMessage setConfigMessage(const meshtastic::Config& config)
    {
        meshtastic::AdminMessage message;
        *message.mutable_set_config() = config;
        return message;
    }

    QString allConfigBlobs()
    {
        return ConfigBlobsTable::info().selectStatement() + u" ORDER BY \"key\" ASC"_s;
    }

    QString allChannels()
    {
        return ChannelsTable::info().selectStatement() + u" ORDER BY \"index\" ASC"_s;
    }

    bool isLetterOrDigit(char32_t c) { return QChar::isLetter(c) || QChar::isDigit(c); }

    QString utf8Text(const QByteArray& data) { return QString::fromUtf8(data); }

} // namespace

// Does all database reading in a single job and works on the returned rows afterwards. Config and
// module rows are parsed by key, the own node's row gives the owner's names and position, and the
// channel rows together with the LoRa section give the channel link.
QCoro::Task<ProfileSource> loadProfileSource(AppDatabase& database, quint32 ownNum)
{
    ProfileSource source;

    // One job on the database's thread, so that the link and the sections are of one moment.
    auto reading = database.database().run([ownNum](Connection& connection) {
        const ConfigBlobsTable blobTable;
        const ChannelsTable channelTable;
        return std::make_tuple(connection.select(allConfigBlobs(), {},
                                   [&](const ResultRow& row) { return blobTable.map(row); }),
            AppDatabase::readNode(connection, ownNum),
            connection.select(
                allChannels(), {}, [&](const ResultRow& row) { return channelTable.map(row); }));
    });
    const auto [blobs, own, rows] = co_await std::move(reading);
    for (const ConfigBlob& blob : blobs) {
        const QString& key = blob.key();
        // Both prefixes are seven characters long, so mid(7) leaves the bare section name:
        // "config.lora" is stored under "lora".
        if (key.startsWith(u"config."_s)) {
            meshtastic::Config config;
            // A row that does not parse is left out and the rest of the export goes on.
            if (proto::parseInto(config, blob.data()))
                source.configs.insert(key.mid(7), std::move(config));
        } else if (key.startsWith(u"module."_s)) {
            meshtastic::ModuleConfig module;
            if (proto::parseInto(module, blob.data()))
                source.moduleConfigs.insert(key.mid(7), std::move(module));
        } else if (key == u"ringtone"_s) {
            source.ringtone = utf8Text(blob.data());
        } else if (key == u"cannedMessages"_s) {
            source.cannedMessages = utf8Text(blob.data());
        }
    }

    if (own) {
        // Empty names stay unset, so that an import of the profile keeps the name the radio
        // already has.
        if (!own->longName().isEmpty())
            source.longName = own->longName();
        if (!own->shortName().isEmpty())
            source.shortName = own->shortName();
        source.isUnmessagable = own->isUnmessagable();
        if (own->latitude() && own->longitude()) {
            meshtastic::Position position;
            // The protocol counts in units of 1e-7 degree, and rounding avoids losing a unit when
            // the product falls just below a whole number. 55.7558 becomes 557558000, and the
            // largest longitude, 180, becomes 1800000000, which still fits in 32 bits.
            position.set_latitude_i(qint32(std::lround(*own->latitude() * 1e7)));
            position.set_longitude_i(qint32(std::lround(*own->longitude() * 1e7)));
            position.set_altitude(qint32(own->altitude().value_or(0)));
            source.fixedPosition = std::move(position);
        }
    }

    // The row's key merely names a section; has_lora confirms that the parsed envelope really
    // holds it.
    std::optional<meshtastic::Config_LoRaConfig> lora;
    if (source.configs.contains(u"lora"_s) && source.configs.value(u"lora"_s).has_lora())
        lora = source.configs.value(u"lora"_s).lora();
    // The share function takes the indexes to include, and an export passes those of all stored
    // rows.
    QList<qint64> every;
    for (const MeshChannel& row : rows)
        every.append(row.index());
    const meshtastic::ChannelSet set = ChannelImport::share(rows, every, lora);
    // A link without LoRa settings would be of no use later, because planProfile ignores such
    // links.
    if (set.settings_size() > 0 && lora)
        source.channelUrl = ChannelLink::encode(set);
    co_return source;
}

meshtastic::DeviceProfile buildProfile(const ProfileSource& source)
{
    meshtastic::DeviceProfile profile;
    for (const meshtastic::Config& config : source.configs)
        copyVariantInto(config, *profile.mutable_config());
    for (auto it = source.moduleConfigs.cbegin(); it != source.moduleConfigs.cend(); ++it) {
        // The module is checked under its map key and under the variant it actually holds, so a
        // mismatch between the two cannot let an excluded module through.
        const FieldDescriptor* variant = setVariant(it.value());
        if (neverCarried(it.key())
            || (variant && neverCarried(QString::fromStdString(variant->json_name()))))
            continue;
        copyVariantInto(it.value(), *profile.mutable_module_config());
    }
    if (source.longName)
        profile.set_long_name(source.longName->toStdString());
    if (source.shortName)
        profile.set_short_name(source.shortName->toStdString());
    // Set without a condition, so an import of this profile that writes the owner also writes this
    // flag.
    profile.set_is_unmessagable(source.isUnmessagable);
    if (source.channelUrl && !source.channelUrl->isEmpty())
        profile.set_channel_url(source.channelUrl->toStdString());

    // Coordinates are exported only if the position section has fixed_position switched on.
    // Otherwise they are merely where the node was last known to be, and importing them would pin
    // a radio to that place.
    const auto position = source.configs.constFind(u"position"_s);
    const bool fixed = position != source.configs.cend() && position->has_position()
        && position->position().fixed_position();
    // Zero in both coordinates counts as no position. One non-zero coordinate is enough, so a
    // point on the equator with longitude_i 375000000 is kept.
    if (fixed && source.fixedPosition
        && (source.fixedPosition->latitude_i() != 0 || source.fixedPosition->longitude_i() != 0)) {
        meshtastic::Position* out = profile.mutable_fixed_position();
        out->set_latitude_i(source.fixedPosition->latitude_i());
        out->set_longitude_i(source.fixedPosition->longitude_i());
        out->set_altitude(source.fixedPosition->altitude());
    }
    if (!source.ringtone.isEmpty())
        profile.set_ringtone(source.ringtone.toStdString());
    if (!source.cannedMessages.isEmpty())
        profile.set_canned_messages(source.cannedMessages.toStdString());
    return profile;
}

QString profileFileName(const std::optional<QString>& name, const QDateTime& time)
{
    QString cleaned;
    // Goes through code points and not UTF-16 units, so a letter outside the basic plane is judged
    // and kept whole. "Base 1!" becomes "Base1", and a name made of punctuation alone ends up as
    // "Node".
    for (const char32_t c : name.value_or(QString()).toUcs4()) {
        if (isLetterOrDigit(c) || c == U'_' || c == U'-')
            cleaned.append(QString::fromUcs4(&c, 1));
    }
    if (cleaned.isEmpty())
        cleaned = u"Node"_s;
    return u"Meshtastic_"_s + cleaned + u'_' + time.toLocalTime().date().toString(u"yyyyMMdd"_s)
        + u"_nodeConfig.cfg"_s;
}

meshtastic::DeviceProfile parseProfile(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        throw ProfileFileError::empty();
    // Also catches a file that grew after readProfileFile checked its size: the read then returns
    // 262145 bytes, one more than the limit.
    if (bytes.size() > maxProfileBytes)
        throw ProfileFileError::tooLarge();
    meshtastic::DeviceProfile profile;
    if (!proto::parseInto(profile, bytes))
        throw ProfileFileError::notProfile();
    return profile;
}

meshtastic::DeviceProfile readProfileFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ProfileFileError(u"Не удалось открыть файл: "_s + file.errorString());
    if (file.size() > maxProfileBytes)
        throw ProfileFileError::tooLarge();
    // A file that grows after the size check is still cut one byte past the limit.
    const QByteArray bytes = file.read(maxProfileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw ProfileFileError(u"Не удалось прочитать файл: "_s + file.errorString());
    return parseProfile(bytes);
}

meshtastic::Config_SecurityConfig mergeSecurity(
    const meshtastic::Config_SecurityConfig& fileSecurity,
    const std::optional<meshtastic::Config_SecurityConfig>& currentSecurity)
{
    // Flags and other settings come from the file; the steps below replace keys and nothing else.
    meshtastic::Config_SecurityConfig merged = fileSecurity;
    if (currentSecurity) {
        // A file without a private key is the node's own export (the key never leaves the
        // keychain) or a template: either way the radio keeps its key pair.
        if (merged.private_key().empty()) {
            // Both halves are replaced together, since a public key from the file would not match
            // the radio's private key.
            merged.set_private_key(currentSecurity->private_key());
            merged.set_public_key(currentSecurity->public_key());
        }
        // A list whose entries are all empty counts as no admin key, so a file with two blank
        // entries does not replace the radio's list.
        bool anyAdminKey = false;
        for (const std::string& key : merged.admin_key())
            anyAdminKey = anyAdminKey || !key.empty();
        if (!anyAdminKey)
            *merged.mutable_admin_key() = currentSecurity->admin_key();
    }
    // A public key without its private key would make the radio drop its identity.
    if (merged.private_key().empty())
        merged.clear_public_key();
    return merged;
}

// Sends nothing: each item holds its complete messages, so the user can leave items out without
// changing the others. Items are appended as owner, device sections, modules, ringtone and canned
// messages, fixed position, network, security, and finally channels with LoRa. Modules the radio
// cannot take go to the skipped list with a reason.
ProfilePlan planProfile(const meshtastic::DeviceProfile& profile,
    const QMap<QString, meshtastic::ModuleConfig>& currentModules, const QString& firmware,
    const meshtastic::User& baseUser,
    const std::optional<meshtastic::Config_SecurityConfig>& currentSecurity)
{
    ProfilePlan plan;
    const auto configs = sectionsOf<meshtastic::Config>(profile.config());
    const auto modules = sectionsOf<meshtastic::ModuleConfig>(profile.module_config());

    // The unmessagable flag alone makes no owner item; it travels along when the profile also
    // carries a name field.
    if (profile.has_long_name() || profile.has_short_name()) {
        // Starts from the radio's current owner because set_owner carries a whole User, and the
        // fields a profile does not know would otherwise be sent as defaults. A name that is
        // present but empty also leaves the current one in place.
        meshtastic::User owner = baseUser;
        if (!profile.long_name().empty())
            owner.set_long_name(profile.long_name());
        if (!profile.short_name().empty())
            owner.set_short_name(profile.short_name());
        if (profile.has_is_unmessagable())
            owner.set_is_unmessagable(profile.is_unmessagable());
        meshtastic::AdminMessage message;
        *message.mutable_set_owner() = owner;
        plan.items.append({ ProfileSection::owner,
            u"Владелец: "_s + QString::fromStdString(owner.long_name()), { message } });
    }

    // Sections written exactly as the file has them, in this order. Network, security and LoRa are
    // handled separately below because they need a label of their own or merging; a config section
    // in neither group makes no item.
    static const std::pair<const char16_t*, const char16_t*> deviceGroup[] = {
        { u"device", u"Устройство" },
        { u"display", u"Дисплей" },
        { u"position", u"Местоположение" },
        { u"power", u"Питание" },
    };
    for (const auto& [name, label] : deviceGroup) {
        if (const auto config = sectionNamed(configs, QString::fromUtf16(name))) {
            plan.items.append({ ProfileSection::device, QString::fromUtf16(label),
                { setConfigMessage(*config) } });
        }
    }

    for (const auto& [name, module] : modules) {
        if (neverCarried(name))
            continue;
        const QString label = moduleLabel(name);
        if (const auto reason = unsupported(name, firmware)) {
            plan.skipped.append(label + u" — "_s + *reason);
            continue;
        }
        bool afterCommit = false;
        // These two modules are written after the commit, and not at all when the radio already
        // has the same settings. If the radio's current section is not known, the write is
        // planned.
        if (name == u"mqtt"_s || name == u"serial"_s) {
            const auto current = currentModules.constFind(name);
            if (current != currentModules.cend()
                && google::protobuf::util::MessageDifferencer::Equals(*current, module))
                continue;
            afterCommit = true;
        }
        meshtastic::AdminMessage message;
        *message.mutable_set_module_config() = module;
        plan.items.append({ ProfileSection::modules, label, { message }, afterCommit });
    }

    // An empty text is treated like a missing one, here and for the canned messages, so an import
    // cannot clear what the radio has stored.
    if (!profile.ringtone().empty()) {
        meshtastic::AdminMessage message;
        message.set_set_ringtone_message(profile.ringtone());
        plan.items.append({ ProfileSection::personalization, u"Рингтон"_s, { message } });
    }
    if (!profile.canned_messages().empty()) {
        meshtastic::AdminMessage message;
        message.set_set_canned_message_module_messages(profile.canned_messages());
        plan.items.append(
            { ProfileSection::personalization, u"Сохраненные сообщения"_s, { message } });
    }

    // Follows the same rule as buildProfile, needed again because a profile file may come from
    // another program.
    if (profile.has_fixed_position()
        && (profile.fixed_position().latitude_i() != 0
            || profile.fixed_position().longitude_i() != 0)) {
        meshtastic::AdminMessage message;
        *message.mutable_set_fixed_position() = profile.fixed_position();
        plan.items.append(
            { ProfileSection::fixedPosition, u"Фиксированная позиция"_s, { message } });
    }

    if (const auto network = sectionNamed(configs, u"network"_s)) {
        const QString ssid = QString::fromStdString(network->network().wifi_ssid());
        plan.items.append(
            { ProfileSection::network, ssid.isEmpty() ? u"Wi-Fi / Ethernet"_s : u"Wi-Fi: "_s + ssid,
                { setConfigMessage(*network) } });
    }

    // The merge takes place while planning, so the item holds the key pair and admin keys the
    // radio had at that moment, not those it has when the item is sent.
    if (const auto security = sectionNamed(configs, u"security"_s)) {
        meshtastic::Config config;
        *config.mutable_security() = mergeSecurity(security->security(), currentSecurity);
        // The keys stay whenever the file brings no private key of its own (see mergeSecurity).
        const bool keysKept = currentSecurity && security->security().private_key().empty();
        plan.items.append({ ProfileSection::security,
            keysKept ? u"Админ-доступ и флаги (ключи ноды сохранятся)"_s
                     : u"Ключи ноды и админ-доступ"_s,
            { setConfigMessage(config) } });
    }

    std::optional<meshtastic::Config_LoRaConfig> fileLora;
    if (const auto lora = sectionNamed(configs, u"lora"_s))
        fileLora = lora->lora();
    std::optional<ChannelImportPlan> channels;
    if (!profile.channel_url().empty()) {
        std::optional<ChannelLink> link;
        try {
            link = ChannelLink::parse(QString::fromStdString(profile.channel_url()));
        } catch (const ChannelLinkError&) {
            // An unreadable link is no link; the file's LoRa section can still be written.
        }
        // A link that adds to existing channels, or one without LoRa settings, is passed over like
        // an unreadable one. Then, as with a channel plan that reports an error, the file's LoRa
        // section is what remains to be written.
        if (link && !link->add && link->set.has_lora_config()) {
            ChannelImportPlan channelPlan = ChannelImport::plan(link->set, {}, std::nullopt, false);
            if (!channelPlan.error)
                channels = std::move(channelPlan);
        }
    }
    if (channels) {
        // Channels and LoRa settings form one item, so the user takes or leaves them together. The
        // LoRa message goes last: eight entries in channels->channels give nine messages.
        ProfileItem item { ProfileSection::channels,
            u"Каналы ("_s + QString::number(channels->count) + u") и LoRa"_s };
        for (const meshtastic::Channel& channel : channels->channels) {
            meshtastic::AdminMessage message;
            *message.mutable_set_channel() = channel;
            item.messages.append(std::move(message));
        }
        // The file's own LoRa section wins over the one from the link, and defaults are used when
        // neither is there.
        meshtastic::Config lora;
        *lora.mutable_lora()
            = fileLora ? *fileLora : channels->lora.value_or(meshtastic::Config_LoRaConfig());
        item.messages.append(setConfigMessage(lora));
        plan.items.append(std::move(item));
    } else if (fileLora) {
        meshtastic::Config lora;
        *lora.mutable_lora() = *fileLora;
        plan.items.append({ ProfileSection::channels,
            u"LoRa: "_s
                + QString::fromStdString(
                    meshtastic::Config_LoRaConfig_RegionCode_Name(fileLora->region())),
            { setConfigMessage(lora) } });
    }
    return plan;
}

// Runs in three phases: the items before the commit, the commit, and the items after it. A message
// that is not acknowledged sets failedStep and leaves error untouched, while an exception from
// sending is stored in error, so the caller can tell the two apart.
QCoro::Task<ProfileResult> applyProfile(
    QList<ProfileItem> items, ProfileProgress progress, ProfileSend send, Clock& clock)
{
    QList<ProfileItem> before;
    QList<ProfileItem> after;
    // Appending in sequence keeps the plan's order within each group. Moving the items out is fine
    // because the list was taken by value.
    for (ProfileItem& item : items)
        (item.afterCommit ? after : before).append(std::move(item));
    const int total = int(before.size() + after.size());
    const auto report = [&progress](int done, int total, const QString& label) {
        if (progress)
            progress(done, total, label);
    };
    int done = 0;
    ProfileResult result;

    meshtastic::AdminMessage begin;
    begin.set_begin_edit_settings(true);
    // Only an exception from sending ends the import here. A begin that goes unacknowledged is
    // still followed by the pause and the next step.
    for (int round = 0; round < 2; ++round) {
        try {
            auto sending = send(begin);
            co_await std::move(sending);
        } catch (...) {
            result.failedStep = beginLabel;
            result.error = std::current_exception();
            co_return result;
        }
        co_await clock.sleep(profilePacing);
    }

    // One item's messages in order; true when every one was acknowledged. A failure is left to
    // the caller, which knows which side of the commit it is on.
    const auto writeItem = [&send, &clock](const ProfileItem& item) -> QCoro::Task<bool> {
        // A coroutine lambda reaches its captures through the lambda object, so writeItem has to
        // outlive the tasks it returns. It does, as a local of this coroutine that is awaited in
        // place, and the item stays in its list just as long.
        for (const meshtastic::AdminMessage& message : item.messages) {
            auto sending = send(message);
            const bool taken = co_await std::move(sending);
            // Stops at the first refusal without sending the item's remaining messages, so an item
            // of several messages can end up partly written.
            if (!taken)
                co_return false;
            co_await clock.sleep(profilePacing);
        }
        co_return true;
    };

    // A refusal or exception in this loop returns before the commit is sent, and neither the later
    // items nor those meant for after the commit are tried.
    for (const ProfileItem& item : before) {
        report(done, total, item.label);
        try {
            auto writing = writeItem(item);
            const bool taken = co_await std::move(writing);
            if (!taken) {
                result.failedStep = item.label;
                co_return result;
            }
        } catch (...) {
            result.failedStep = item.label;
            result.error = std::current_exception();
            co_return result;
        }
        ++done;
    }

    // The commit is a step but not an item, so it does not raise the count: with five items before
    // it and two after, this reports 5 of 7.
    report(done, total, commitLabel);
    meshtastic::AdminMessage commit;
    commit.set_commit_edit_settings(true);
    try {
        auto committing = send(commit);
        const bool taken = co_await std::move(committing);
        // The radio had the commit in hand although it did not confirm it: what it applied is
        // unknown, so the import is no success.
        result.committed = true;
        if (!taken) {
            result.failedStep = commitLabel;
            co_return result;
        }
    } catch (...) {
        // An exception skips the assignment to committed above, which separates a commit that was
        // sent but not confirmed from one whose sending failed.
        result.failedStep = commitLabel;
        result.error = std::current_exception();
        co_return result;
    }

    for (qsizetype i = 0; i < after.size(); ++i) {
        const ProfileItem& item = after.at(i);
        report(done, total, item.label);
        try {
            auto writing = writeItem(item);
            const bool taken = co_await std::move(writing);
            // A refusal names this one item as the failed step; an exception instead lists it and
            // all later ones in notApplied.
            if (!taken) {
                result.failedStep = item.label;
                co_return result;
            }
        } catch (...) {
            // The radio restarts after the commit; what was not written yet is for the user to set.
            result.error = std::current_exception();
            // Starts at i and not at i + 1, because the item that threw may be partly written or
            // not written at all. With three items and an exception at index 1, the labels of
            // items 1 and 2 are listed.
            for (qsizetype j = i; j < after.size(); ++j)
                result.notApplied.append(after.at(j).label);
            co_return result;
        }
        ++done;
    }

    // Reached only when all steps went through, so a full count with an empty label tells the
    // progress display that the import is finished.
    report(total, total, QString());
    co_return result;
}

} // namespace korvane
