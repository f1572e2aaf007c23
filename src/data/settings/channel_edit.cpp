/*
 * Turns one channel's protobuf settings into a flat map of form values and back again. read()
 * fills the map, adjust() reworks it after an edit, check() judges the key text, and apply() lays
 * the values over the stored message, which save() sends to the radio and then writes to the
 * database. The hidden underscore values link one adjust() pass to the next: they hold the state
 * the last pass ended with, and a difference from them marks what was changed. The precision
 * number and the two position switches describe the same setting, so code that changes one has to
 * keep the others in step.
 */
#include "data/settings/channel_edit.h"

#include "core/common/number_text.h"
#include "core/common/strict_base64.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/channels_table.h"
#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/field_values.h"
#include "data/settings/still_open.h"
#include "data/settings/text_field_spec.h"

#include "meshtastic/admin.pb.h"

#include <QCoroFuture>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    namespace key {
        const QString name = u"name"_s;
        const QString keySize = u"keySize"_s;
        const QString key = u"key"_s;
        const QString role = u"role"_s;
        const QString positionsEnabled = u"positionsEnabled"_s;
        const QString preciseLocation = u"preciseLocation"_s;
        const QString positionPrecision = u"positionPrecision"_s;
        const QString uplink = u"uplink"_s;
        const QString downlink = u"downlink"_s;
        const QString lastKeySize = u"_keySize"_s;
        const QString lastPositions = u"_positions"_s;
        const QString lastPrecise = u"_precise"_s;
    } // namespace key

    // A marker, not a length: it keeps the single byte 1 apart from other one-byte keys, which
    // have size 1.
    constexpr qint64 defaultKeySize = -1;
    // The precision that stands for the exact position. The form shows it as the preciseLocation
    // switch, not as an entry in the precision list.
    constexpr qint64 exactPrecision = 32;
    // What the exact position falls back to, and the approximate precision a channel starts with.
    constexpr qint64 fallbackPrecision = 14;
    // Used when positions are switched on while the precision is still 0.
    constexpr qint64 startPrecision = 15;
    constexpr qsizetype freshKeyBytes = 16;

    struct PrecisionRadius {
        qint64 bits;
        double metres;
    };
    // Each further bit roughly halves the radius. The table reaches beyond the 12 to 19 bits the
    // form offers, so a stored 10 or 20 still gets a distance as its label.
    constexpr std::array<PrecisionRadius, 11> precisionRadii { {
        { 10, 23345.48 },
        { 11, 11672.74 },
        { 12, 5836.36 },
        { 13, 2918.18 },
        { 14, 1459.08 },
        { 15, 729.54 },
        { 16, 364.76 },
        { 17, 182.38 },
        { 18, 91.18 },
        { 19, 45.59 },
        { 20, 22.79 },
    } };

    // A missing value, or one that field_values::integer gives no number for, reads as 0. An
    // absent role therefore counts as disabled and an absent key size as no key.
    qint64 intOf(const QVariantMap& values, const QString& name)
    {
        return field_values::integer(
            values.value(name), -field_values::exactIntegerLimit, field_values::exactIntegerLimit)
            .value_or(0);
    }

    bool boolOf(const QVariantMap& values, const QString& name)
    {
        return values.value(name).toBool();
    }

    // The 1 is Channel_Role_PRIMARY. A map without a role is not primary, because intOf gives 0.
    bool isPrimary(const QVariantMap& values) { return intOf(values, key::role) == 1; }

    // A key that cannot protect the exact position: the default key, none or a single byte.
    bool isWeak(const QVariantMap& values)
    {
        // The size test covers -1, 0 and 1. The text test also catches the default key typed in
        // while a larger size, such as 16, is still selected.
        return intOf(values, key::keySize) <= 1
            || values.value(key::key).toString() == ChannelEdit::defaultKeyText();
    }

    // `count` bytes (at most maxKeyBytes) from `random`, else from the system's secure source.
    QByteArray randomBytes(qsizetype count, const ChannelEdit::RandomByte& random)
    {
        // Clamping comes before the allocation, so a negative count gives an empty array and a
        // large one 32 bytes. The bytes can start uninitialised because both branches below
        // overwrite them all.
        QByteArray bytes(
            std::clamp<qsizetype>(count, 0, ChannelEdit::maxKeyBytes), Qt::Uninitialized);
        // The supplied source is called once per byte, in order, so a fixed sequence gives a
        // predictable key.
        if (random) {
            for (char& byte : bytes)
                byte = char(random());
            return bytes;
        }
        // Room for the largest key, rounded up to whole words: (32 + 3) / 4 = 8 words, or 32
        // bytes. All the words are filled and the copy takes just the bytes asked for, so raising
        // maxKeyBytes enlarges this buffer too.
        std::array<quint32, (ChannelEdit::maxKeyBytes + 3) / 4> words {};
        QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
        std::memcpy(bytes.data(), words.data(), size_t(bytes.size()));
        return bytes;
    }

    // Blanks around a pasted key are ignored. An empty optional means the text is not valid
    // base64, which differs from a key that decodes to zero bytes.
    std::optional<QByteArray> decodedKey(const QVariantMap& values)
    {
        return base64::decodeStrict(
            values.value(key::key).toString().trimmed(), base64::Alphabet::standard);
    }

    // Builds the fields in form order. The conditions are functions of the whole value map, so one
    // field can depend on values that another field edits or that adjust() has just corrected.
    FieldList makeFields()
    {
        const QString about = u"Сведения о канале"_s;
        const QString position = u"Позиция"_s;
        const QString mqtt = u"MQTT"_s;

        QList<ChoiceOption> precisions;
        // The exact precision, 32, is left out on purpose: it is reached through the
        // preciseLocation switch.
        for (qint64 bits = 12; bits <= 19; ++bits)
            precisions.append({ ChannelEdit::precisionLabel(bits), bits });
        // The primary role is missing here, so the list offers no way to turn a secondary channel
        // into a second primary.
        const QList<ChoiceOption> secondaryRoles {
            { u"Отключен"_s, meshtastic::Channel_Role_DISABLED },
            { u"Второй"_s, meshtastic::Channel_Role_SECONDARY },
        };

        // The 44 given to the key field is the base64 length of a 32-byte key: 32 bytes make 11
        // groups of 3, the last one padded, at 4 characters each. The positionsEnabled key appears
        // in two fields with opposite visibility conditions, so one value has a different label
        // for primary and secondary channels and just one of the two shows at a time.
        return {
            std::make_shared<TextFieldSpec>(FieldBase { key::name, u"Имя"_s, {}, about }, 11),
            std::make_shared<ChoiceFieldSpec>(
                FieldBase { key::keySize, u"Размер ключа"_s, {}, about },
                ChoiceFieldSpec::Options {
                    .options = {
                        { u"Пустой"_s, 0 },
                        { u"По умолчанию"_s, defaultKeySize },
                        { u"1 байт"_s, 1 },
                        { u"128 бит"_s, 16 },
                        { u"256 бит"_s, 32 },
                    },
                    .labelOf = [](qint64 size) -> std::optional<QString> {
                        // Names sizes that are not among the options, for example a stored key of
                        // 5 bytes.
                        return QString::number(size) + u" байт"_s;
                    },
                }),
            std::make_shared<TextFieldSpec>(
                FieldBase { .key = key::key,
                    .label = u"Ключ"_s,
                    .group = about,
                    .enabledIf = [](const QVariantMap& v) { return intOf(v, key::keySize) > 0; } },
                44),
            std::make_shared<ChoiceFieldSpec>(
                FieldBase { .key = key::role,
                    .label = u"Роль канала"_s,
                    .group = about,
                    .enabledIf = [](const QVariantMap& v) { return !isPrimary(v); } },
                ChoiceFieldSpec::Options {
                    .options = secondaryRoles,
                    .optionsFor = [](const QVariantMap& v) -> std::optional<QList<ChoiceOption>> {
                        // A primary channel gets its own role as the sole choice, and enabledIf
                        // above locks the field as well.
                        if (isPrimary(v))
                            return QList<ChoiceOption> { { u"Первичный"_s,
                                meshtastic::Channel_Role_PRIMARY } };
                        return std::nullopt;
                    },
                }),
            std::make_shared<BoolFieldSpec>(FieldBase { .key = key::positionsEnabled,
                .label = u"Позиции включены"_s,
                .group = position,
                .visibleIf = [](const QVariantMap& v) { return isPrimary(v); } }),
            std::make_shared<BoolFieldSpec>(FieldBase { .key = key::positionsEnabled,
                .label = u"Разрешить запрос позиции"_s,
                .group = position,
                .visibleIf = [](const QVariantMap& v) { return !isPrimary(v); } }),
            std::make_shared<BoolFieldSpec>(FieldBase { .key = key::preciseLocation,
                .label = u"Точное местоположение"_s,
                .group = position,
                .visibleIf =
                    [](const QVariantMap& v) {
                        // Uses the same isWeak() test as adjust(), so the switch is hidden in the
                        // cases where adjust() would turn it off again. A disabled channel, role
                        // 0, does not show it either.
                        return boolOf(v, key::positionsEnabled) && !isWeak(v)
                            && intOf(v, key::role) > 0;
                    } }),
            std::make_shared<ChoiceFieldSpec>(
                FieldBase { .key = key::positionPrecision,
                    .label = u"Приблизительное местоположение"_s,
                    .group = position,
                    .visibleIf =
                        [](const QVariantMap& v) {
                            // Hidden while the exact position is on, since the precision is then
                            // 32 and the list has no entry for it.
                            return boolOf(v, key::positionsEnabled)
                                && !boolOf(v, key::preciseLocation);
                        } },
                ChoiceFieldSpec::Options {
                    .options = precisions,
                    .labelOf = [](qint64 bits) -> std::optional<QString> {
                        return ChannelEdit::precisionLabel(bits);
                    },
                }),
            std::make_shared<BoolFieldSpec>(
                FieldBase { key::uplink, u"MQTT Включена восходящая связь"_s, {}, mqtt }),
            std::make_shared<BoolFieldSpec>(
                FieldBase { key::downlink, u"MQTT Нисходящая связь включена"_s, {}, mqtt }),
        };
    }

} // namespace

QString ChannelEdit::defaultKeyText() { return u"AQ=="_s; }

QString ChannelEdit::keyMismatchText() { return u"Ключ не соответствует выбранному размеру"_s; }

meshtastic::ChannelSettings ChannelEdit::settingsOf(const MeshChannel& row)
{
    if (row.settings()) {
        if (auto stored = proto::tryFromBuffer<meshtastic::ChannelSettings>(*row.settings()))
            return std::move(*stored);
    }
    // Just the name and key are known here. The other fields keep their protobuf defaults, so
    // read() shows such a channel with positions and both MQTT directions off.
    meshtastic::ChannelSettings settings;
    settings.set_name(row.name().toStdString());
    settings.set_psk(row.psk().value_or(QByteArray()).toStdString());
    return settings;
}

QVariantMap ChannelEdit::read(const meshtastic::ChannelSettings& settings, qint64 role)
{
    const QByteArray psk = QByteArray::fromStdString(settings.psk());
    // The byte 1 alone gives -1, a single byte 2 gives 1, and an empty key gives 0.
    const qint64 keySize = (psk.size() == 1 && psk.at(0) == 1) ? defaultKeySize : psk.size();
    // Absent module settings read as precision 0, which means positions are off.
    qint64 precision = settings.module_settings().position_precision();
    if (keySize <= 1 && precision == exactPrecision)
        precision = fallbackPrecision;
    // Both switches are derived after the fallback above. A stored 32 with a one-byte key thus
    // gives precision 14, positions on and exact off.
    const bool positions = precision > 0;
    const bool precise = precision == exactPrecision;
    // The hidden copies start equal to the visible values, so the first adjust() does not mistake
    // loading for an edit and replace the stored key.
    return {
        { key::name, QString::fromStdString(settings.name()) },
        { key::keySize, keySize },
        { key::key, QString::fromLatin1(psk.toBase64()) },
        { key::role, role },
        { key::positionsEnabled, positions },
        { key::preciseLocation, precise },
        { key::positionPrecision, precision },
        { key::uplink, settings.uplink_enabled() },
        { key::downlink, settings.downlink_enabled() },
        { key::lastKeySize, keySize },
        { key::lastPositions, positions },
        { key::lastPrecise, precise },
    };
}

QVariantMap ChannelEdit::fresh(const RandomByte& random)
{
    // Going through read() gives a new channel the same set of values as a stored one. Its name is
    // empty and its precision 0, so positions start switched off.
    meshtastic::ChannelSettings settings;
    settings.set_psk(randomBytes(freshKeyBytes, random).toStdString());
    return read(settings, meshtastic::Channel_Role_SECONDARY);
}

FieldList ChannelEdit::fields()
{
    // Built once, on the first call. Callers get copies of the list that share the same field
    // objects.
    static const FieldList list = makeFields();
    return list;
}

void ChannelEdit::adjust(QVariantMap& values, const RandomByte& random)
{
    values.insert(key::name, values.value(key::name).toString().remove(u' '));

    const qint64 keySize = intOf(values, key::keySize);
    // The key is replaced just when the size differs from the last pass; otherwise a typed key
    // would be overwritten at every edit. Going from -1 to 16 generates 16 random bytes, going to
    // 0 empties the text. Typing a key of another length leaves the size alone and is left to
    // check().
    if (keySize != intOf(values, key::lastKeySize)) {
        QString keyText;
        if (keySize == defaultKeySize)
            keyText = defaultKeyText();
        else if (keySize > 0)
            keyText = generateKey(keySize, random);
        values.insert(key::key, keyText);
        values.insert(key::lastKeySize, keySize);
    }

    const bool positions = boolOf(values, key::positionsEnabled);
    // Switching on keeps a precision that is already set, so 13 stays 13 and just 0 becomes 15.
    if (positions != boolOf(values, key::lastPositions)) {
        if (positions && intOf(values, key::positionPrecision) == 0) {
            values.insert(key::positionPrecision, startPrecision);
        } else if (!positions) {
            values.insert(key::positionPrecision, qint64(0));
            values.insert(key::preciseLocation, false);
        }
    }

    // Read again because the step above may have cleared it. Switching positions off on an exact
    // channel counts as a change here too and leaves 14 in the map; apply() still sends 0, as it
    // looks at positionsEnabled first.
    const bool precise = boolOf(values, key::preciseLocation);
    if (precise != boolOf(values, key::lastPrecise))
        values.insert(key::positionPrecision, precise ? exactPrecision : fallbackPrecision);

    // Has to follow the key and switch steps, because either can bring a weak key and the exact
    // position together. Choosing a one-byte key on an exact channel ends here with the switch off
    // and precision 14.
    if (boolOf(values, key::preciseLocation) && isWeak(values)) {
        values.insert(key::preciseLocation, false);
        values.insert(key::positionPrecision, fallbackPrecision);
    }

    // Records the final values, not those the pass began with, so that the corrections made above
    // do not look like user changes next time.
    values.insert(key::lastPositions, boolOf(values, key::positionsEnabled));
    values.insert(key::lastPrecise, boolOf(values, key::preciseLocation));
}

std::optional<QString> ChannelEdit::check(const QVariantMap& values)
{
    if (keyValid(values))
        return std::nullopt;
    return keyMismatchText();
}

bool ChannelEdit::keyValid(const QVariantMap& values)
{
    // With the default size the text is not examined, because apply() then writes the byte 1
    // without reading it.
    const qint64 keySize = intOf(values, key::keySize);
    if (keySize == defaultKeySize)
        return true;
    const std::optional<QByteArray> bytes = decodedKey(values);
    return bytes && bytes->size() == keySize;
}

QString ChannelEdit::generateKey(qsizetype count, const RandomByte& random)
{
    return QString::fromLatin1(randomBytes(count, random).toBase64());
}

meshtastic::Channel ChannelEdit::apply(
    const meshtastic::ChannelSettings& stored, qint64 index, const QVariantMap& values)
{
    qint64 precision = 0;
    // The switch outranks the number: with positions off the channel is sent with 0, whatever
    // precision the map still holds.
    if (boolOf(values, key::positionsEnabled)) {
        // The exact switch gives 32 regardless of the number beside it. The clamp keeps the later
        // cast to quint32 from wrapping, so -5 becomes 0.
        precision = boolOf(values, key::preciseLocation)
            ? exactPrecision
            : std::clamp<qint64>(
                intOf(values, key::positionPrecision), 0, std::numeric_limits<quint32>::max());
    }

    QByteArray keyBytes;
    // A key text that does not decode becomes an empty key here without any report, so the values
    // must have passed check() beforehand.
    if (intOf(values, key::keySize) == defaultKeySize)
        keyBytes = QByteArray(1, char(1));
    else
        keyBytes = decodedKey(values).value_or(QByteArray());

    meshtastic::Channel channel;
    channel.set_index(int(index));
    const qint64 role = intOf(values, key::role);
    // The clamp comes before the cast to int, so a huge number cannot be cut down to a valid role.
    // A role of 7 becomes 3, which is no role, and so SECONDARY.
    channel.set_role(meshtastic::Channel_Role_IsValid(int(std::clamp<qint64>(role, -1, 3)))
            ? meshtastic::Channel_Role(role)
            : meshtastic::Channel_Role_SECONDARY);

    // The stored settings are copied first and the edits laid over them; the other order would
    // lose the edits.
    meshtastic::ChannelSettings* settings = channel.mutable_settings();
    *settings = stored;
    settings->set_name(values.value(key::name).toString().toStdString());
    settings->set_psk(keyBytes.toStdString());
    settings->set_uplink_enabled(boolOf(values, key::uplink));
    settings->set_downlink_enabled(boolOf(values, key::downlink));
    // Changes one field of the module settings and creates them when absent, so a precision of 0
    // is sent with the message present.
    settings->mutable_module_settings()->set_position_precision(quint32(precision));
    return channel;
}

// A coroutine: the settings and values are taken by value so that they outlive the caller's copies
// while it waits.
QCoro::Task<bool> ChannelEdit::save(AdminSettings settings, AppDatabase& database,
    meshtastic::ChannelSettings stored, qint64 index, QVariantMap values)
{
    // Taken before the first wait, since the database object may be gone when the radio answers.
    // After that wait it is reached through stillOpen(), not through the reference.
    const QPointer<AppDatabase> target(&database);
    const meshtastic::Channel channel = apply(stored, index, values);
    meshtastic::AdminMessage write;
    *write.mutable_set_channel() = channel;
    auto sending = settings.send(std::move(write));
    const bool written = co_await std::move(sending);
    if (!written)
        co_return false;
    // The stored message is the very one the radio accepted, so the row is not written ahead of
    // the radio.
    auto storing = stillOpen(target).upsertChannel(channel);
    co_await storing;
    co_return true;
}

QString ChannelEdit::precisionLabel(qint64 bits)
{
    const auto found = std::find_if(precisionRadii.cbegin(), precisionRadii.cend(),
        [bits](const PrecisionRadius& radius) { return radius.bits == bits; });
    if (found == precisionRadii.cend())
        return QString::number(bits) + u" бит"_s;
    // The unit follows the radius: 14 bits, 1459.08 m, reads as 1.5 km, while 15 bits, 729.54 m,
    // stays in metres.
    if (found->metres >= 1000)
        return u"Within "_s + formatDecimal(found->metres / 1000, 1, u'.') + u" km"_s;
    return u"Within "_s + formatDecimal(found->metres, 0, u'.') + u" m"_s;
}

bool ChannelEdit::isReserved(const QString& name)
{
    static const QStringList reserved { u"admin"_s, u"gpio"_s, u"serial"_s, u"mqtt"_s };
    return reserved.contains(name.toLower());
}

QString ChannelEdit::reservedNote(const QString& name)
{
    return u"\""_s + name
        + u"\" is a reserved module channel name and will not appear in the Messages channel "
          u"list. Pick a different name for a messaging channel."_s;
}

std::optional<qint64> ChannelEdit::nextFreeIndex(const QList<MeshChannel>& rows)
{
    // A row with role 0 does not hold its slot. With enabled rows at 0, 1 and 3 the result is 2.
    for (qint64 index = 1; index < slotCount; ++index) {
        const bool taken = std::any_of(rows.cbegin(), rows.cend(),
            [index](const MeshChannel& row) { return row.role() > 0 && row.index() == index; });
        if (!taken)
            return index;
    }
    return std::nullopt;
}

} // namespace korvane
