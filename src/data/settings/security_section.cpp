/*
 * Turns the radio's security message into form values and back. read spreads the keys out as
 * Base64 texts; apply checks those texts, lays them over a copy of the stored message and derives
 * the public key; save wraps the result in a Config and passes it to saveConfig. The signature
 * policy and the three switches travel through section_fields by name, while the keys are handled
 * by hand because their form shape differs from the message's. hasAdminKey ties the managed switch
 * to the administrator keys, both in its enabled state and in adjust.
 */
#include "data/settings/security_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/config_writes.h"
#include "data/settings/field_values.h"
#include "data/settings/save_error.h"
#include "data/settings/section_fields.h"
#include "data/settings/section_value_error.h"
#include "data/settings/security_key.h"
#include "data/settings/text_field_spec.h"

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Larger than the 44 characters of a key text, so validateKey, not this limit, decides what
    // counts as a key.
    constexpr int keyTextBytes = 64;
    constexpr int adminKeyCount = 3;

    // The switches, each under the json name of its field, with the label named in errors.
    struct Switch {
        const char16_t* key;
        const char16_t* label;
    };
    constexpr std::array<Switch, 3> switches { {
        { u"serialEnabled", u"Консоль последовательного порта" },
        { u"debugLogApiEnabled", u"Журнал отладки" },
        { u"isManaged", u"Управляемое устройство" },
    } };

    const QString privateKeyKey = u"privateKey"_s;
    const QString policyKey = u"packetSignaturePolicy"_s;
    const QString privateKeyLabel = u"Закрытый ключ"_s;
    const QString invalidKey = u"Ключ — 32 байта в base64"_s;

    // Index 0 gives "adminKey0". The same index is the entry's position in the message's repeated
    // admin_key field, so read and apply must both go through this function.
    QString adminKeyKey(int index) { return u"adminKey"_s + QString::number(index); }

    QString adminKeyLabel(int index)
    {
        // Built once, on the first call. at() throws for an index outside 0 to 2 instead of
        // reading past the array.
        static const std::array<QString, adminKeyCount> labels { u"Первичный ключ администратора"_s,
            u"Второй ключ админа"_s, u"Третичный ключ администратора"_s };
        return labels.at(size_t(index));
    }

    std::optional<QString> validateKey(const QString& text)
    {
        // No value means no complaint. An empty text passes too, which lets the user leave a key
        // out.
        if (SecurityKey::isValid(text))
            return std::nullopt;
        return invalidKey;
    }

    // The key of the field `key`: none for an empty text. A text that is no key is refused: the
    // form never lets one through, and writing "no key" in its place would drop a key the user
    // meant to keep.
    std::optional<QByteArray> keyOf(
        const QVariantMap& values, const QString& key, const QString& label)
    {
        // take raises when the key is absent from the map, so a forgotten key is never mistaken
        // for one the user emptied.
        const QString text = section_fields::take(values, key).toString();
        if (text.isEmpty())
            return std::nullopt;
        std::optional<QByteArray> bytes = SecurityKey::decode(text);
        if (!bytes)
            throw SectionValueError(u"Поле «%1»: ключ — 32 байта в base64."_s.arg(label));
        return bytes;
    }

    std::optional<QString> policyNote(std::optional<bool> xeddsa, qint64 policy)
    {
        // True only when support is known to be absent. An unknown capability fails this test and
        // gets the note of the chosen policy, although the field is then disabled as well.
        if (xeddsa == false)
            return u"Это подключенное устройство не поддерживает верификацию подписи пакетов."_s;
        switch (policy) {
        case meshtastic::
            Config_SecurityConfig_PacketSignaturePolicy_PACKET_SIGNATURE_POLICY_COMPATIBLE:
            return u"Для максимальной совместимости принимать трафик без цифровой подписи. Пакет "
                   u"все "
                   u"равно будет отброшен, если подпись неверна и ее возможно проверить."_s;
        case meshtastic::
            Config_SecurityConfig_PacketSignaturePolicy_PACKET_SIGNATURE_POLICY_BALANCED:
            return u"Recommended. Reject unsigned downgrade attempts from nodes known to sign."_s;
        case meshtastic::Config_SecurityConfig_PacketSignaturePolicy_PACKET_SIGNATURE_POLICY_STRICT:
            return u"Показывать и обрабатывать только криптографически аутентифицированные "
                   u"mesh-пакеты. Старые ноды и слишком большие пакеты могут исчезнуть."_s;
        default:
            return u"This device reported a packet authenticity policy that this app version does "
                   u"not recognize."_s;
        }
    }

} // namespace

QString SecuritySection::key() { return u"security"_s; }

QStringList SecuritySection::editedFields()
{
    // These are names of message fields, not form keys: publicKey is listed because apply rewrites
    // it, and the single adminKey stands for the three form keys adminKey0 to adminKey2.
    return { u"packetSignaturePolicy"_s, u"privateKey"_s, u"publicKey"_s, u"adminKey"_s,
        u"serialEnabled"_s, u"debugLogApiEnabled"_s, u"isManaged"_s };
}

QStringList SecuritySection::keptFields() { return { u"adminChannelEnabled"_s }; }

FieldList SecuritySection::fields(const DeviceCaps& caps) { return fields(caps.xeddsa); }

FieldList SecuritySection::fields(std::optional<bool> xeddsa)
{
    const QString logs = u"Журналы"_s;
    FieldList list;
    // The policy can be changed only when `xeddsa` holds true; both false and unknown leave the
    // field disabled. The two lambdas capture the capability by value, so they stay valid after
    // this call returns.
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = policyKey,
            .label = u"Уровень защиты"_s,
            .group = u"Подлинность пакета"_s,
            .enabledIf = [xeddsa](const QVariantMap&) { return xeddsa == true; } },
        ChoiceFieldSpec::Options {
            .noteOf = [xeddsa](qint64 value) { return policyNote(xeddsa, value); },
            .confirmOf = [](qint64 value) -> std::optional<QString> {
                // Only Strict asks for confirmation; no text means the choice needs none.
                if (value
                    != meshtastic::
                        Config_SecurityConfig_PacketSignaturePolicy_PACKET_SIGNATURE_POLICY_STRICT)
                    return std::nullopt;
                return u"Строгий игнорирует любые удалённые mesh-пакеты, которые не прошли "
                       u"криптографическую аутентификацию. Более старая прошивка, лицензированные "
                       u"устройства или ноды Ham без PKI-ключей и слишком большие пакеты могут "
                       u"перестать работать. Прямые сообщения с PKI-аутентификацией остаются "
                       u"доступными."_s;
            },
            .options = { { u"Compatible — Accept unsigned"_s, 0 },
                { u"Balanced — Prefer authenticated"_s, 1 },
                { u"Strict — Require authentication"_s, 2 } },
            .labelOf = [](qint64) -> std::optional<QString> { return u"Unknown policy"_s; } });
    list << std::make_shared<TextFieldSpec>(
        FieldBase { .key = privateKeyKey,
            .label = privateKeyLabel,
            .help = u"Used to create a shared key with a remote device"_s,
            .group = u"Ключ личных переписок"_s },
        keyTextBytes, true, validateKey);
    // One text field per administrator key, in index order. Only the last one, index 2, carries
    // the help text, so it is given once for the group.
    for (int i = 0; i < adminKeyCount; ++i) {
        list << std::make_shared<TextFieldSpec>(
            FieldBase { .key = adminKeyKey(i),
                .label = adminKeyLabel(i),
                .help = i == adminKeyCount - 1 ? std::optional<QString>(
                            u"The public key authorized to send admin messages to this node"_s)
                                               : std::nullopt,
                .group = u"Ключи админа"_s },
            keyTextBytes, true, validateKey);
    }
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"serialEnabled"_s,
        .label = u"Консоль последовательного порта"_s,
        .help = u"Консоль последовательного порта через Stream API."_s,
        .group = logs });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"debugLogApiEnabled"_s,
        .label = u"Журнал отладки"_s,
        .help = u"Вывод отладочного журнала в реальном времени через последовательный порт, "
                u"просмотр и экспорт журналов устройства со скрытыми позициями через Bluetooth."_s,
        .group = logs });
    // Enabled by the same test that adjust uses, so the switch cannot be turned on while adjust
    // would turn it off again.
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"isManaged"_s,
        .label = u"Управляемое устройство"_s,
        .help = u"Устройством управляет администратор сети, пользователь не может получить доступ "
                u"ни к одной настройке устройства."_s,
        .group = u"Администрирование"_s,
        .enabledIf = [](const QVariantMap& values) { return hasAdminKey(values); } });
    return list;
}

QVariantMap SecuritySection::read(const Message& security)
{
    QVariantMap values;
    values.insert(policyKey, section_fields::read(security, policyKey));
    values.insert(
        privateKeyKey, SecurityKey::encode(QByteArray::fromStdString(security.private_key())));
    // Fills all three keys whatever the list's length, because apply demands each of them. With
    // one stored entry, adminKey0 gets its text and the other two get empty texts.
    for (int i = 0; i < adminKeyCount; ++i) {
        const QByteArray entry = i < security.admin_key_size()
            ? QByteArray::fromStdString(security.admin_key(i))
            : QByteArray();
        values.insert(adminKeyKey(i), SecurityKey::encode(entry));
    }
    for (const Switch& entry : switches) {
        // The switch's key serves both as the map key and as the json name of the message field.
        const QString key = QString::fromUtf16(entry.key);
        values.insert(key, section_fields::read(security, key));
    }
    return values;
}

QCoro::Task<SecuritySection::Message> SecuritySection::apply(Message stored, QVariantMap values)
{
    // Every key is read (and every text checked) before anything is derived.
    const std::optional<QByteArray> privateKey = keyOf(values, privateKeyKey, privateKeyLabel);
    // A key left empty becomes an empty byte array here, so the remaining keys keep their
    // positions.
    std::array<QByteArray, adminKeyCount> adminKeys;
    for (int i = 0; i < adminKeyCount; ++i)
        adminKeys.at(size_t(i))
            = keyOf(values, adminKeyKey(i), adminKeyLabel(i)).value_or(QByteArray());
    // Read at full qint64 width, so a number too large for the enum arrives intact and is sorted
    // out below. A value that gives no integer leaves the policy as stored.
    const std::optional<qint64> policy
        = field_values::integer(section_fields::take(values, policyKey),
            std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());

    // Starting from a copy carries over what the form does not edit, such as adminChannelEnabled.
    // `stored` itself stays untouched because the test for a lost private key needs the original
    // contents.
    Message edited = stored;
    for (const Switch& entry : switches) {
        const QString key = QString::fromUtf16(entry.key);
        section_fields::write(
            edited, key, section_fields::take(values, key), QString::fromUtf16(entry.label));
    }
    // A policy of a newer firmware that this schema lacks stays as the radio has it.
    if (policy && *policy >= std::numeric_limits<int>::min()
        && *policy <= std::numeric_limits<int>::max()
        && meshtastic::Config_SecurityConfig_PacketSignaturePolicy_IsValid(int(*policy))) {
        // The range tests must come before the cast to int: 4294967297 would otherwise narrow to 1
        // and be taken for the Balanced policy.
        section_fields::write(edited, policyKey, QVariant(*policy), u"Уровень защиты"_s);
    }

    // keyOf gives only keys of exactly 32 bytes, the one length publicFor accepts, so a public key
    // comes back here. Both halves are replaced together, which keeps the pair matching even when
    // the user typed a new private key.
    if (privateKey) {
        edited.set_private_key(privateKey->toStdString());
        auto deriving = SecurityKey::publicFor(*privateKey);
        const std::optional<QByteArray> publicKey = co_await std::move(deriving);
        edited.set_public_key(publicKey.value_or(QByteArray()).toStdString());
    } else {
        // With no stored public key there was no pair to lose, so an empty private key is accepted
        // without question, as on a node that has no keys yet.
        if (!stored.public_key().empty()) {
            // The radio reported a key pair, so an empty stored private key is one the key storage
            // did not give back, not one the user removed.
            if (stored.private_key().empty())
                throw SaveError::privateKeyMissing();
            // Removed on purpose: the pair goes as a whole, never the public half alone.
            edited.clear_public_key();
        }
        edited.set_private_key(std::string());
    }

    // add_admin_key appends, so without clearing, two stored entries would grow to five. Empty
    // entries are added as well: with only the first and third keys filled in, the third stays at
    // index 2.
    edited.clear_admin_key();
    for (const QByteArray& adminKey : adminKeys)
        edited.add_admin_key(adminKey.toStdString());
    co_return edited;
}

QCoro::Task<bool> SecuritySection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    // The error for a bad key text or a missing private key surfaces at the co_await below, before
    // saveConfig is called. `database` is held by reference across the suspensions, so it must
    // outlive the returned task.
    auto applying = apply(std::move(stored), std::move(values));
    Message edited = co_await std::move(applying);
    meshtastic::Config config;
    *config.mutable_security() = std::move(edited);
    auto writing = saveConfig(std::move(settings), database, key(), std::move(config));
    co_return co_await std::move(writing);
}

void SecuritySection::adjust(QVariantMap& values)
{
    // Disabling the field does not change its value, so a switch that was on when the last valid
    // key vanished has to be reset here.
    if (!hasAdminKey(values))
        values.insert(u"isManaged"_s, false);
}

bool SecuritySection::hasAdminKey(const QVariantMap& values)
{
    for (int i = 0; i < adminKeyCount; ++i) {
        const QString text = values.value(adminKeyKey(i)).toString();
        // isValid accepts an empty text, hence the separate emptiness test; without it three blank
        // keys would count as an administrator key.
        if (!text.isEmpty() && SecurityKey::isValid(text))
            return true;
    }
    return false;
}

} // namespace korvane
