#pragma once

#include "core/proto/message_fields.h"
#include "data/settings/admin_settings.h"
#include "data/settings/config_writes.h"
#include "data/settings/device_caps.h"
#include "data/settings/field_spec.h"
#include "data/settings/settings_form.h"
#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"
#include "meshtastic/module_config.pb.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>

namespace korvane {

class AppDatabase;

// The shape every configuration section shares. A section is a class of static operations over
// one variant of Config or ModuleConfig (its Message, inside its Envelope) and keeps no state:
//   key()          the section key: the envelope's variant name ("lora"), the cache row suffix;
//   fields(caps)   the form's fields for the device's capabilities (fields() when it reads none);
//   read(message)  the values map; it writes every key whatever the capabilities;
//   apply(stored, values)  a deep copy of `stored` with the edited fields set from the values;
//                  every other field, the schema's unknown data included, keeps its stored value.
//                  It may raise (SectionValueError) and may complete later (a QCoro::Task);
//   save(settings, database, stored, values[, caps])  apply, then saveConfig/saveModuleConfig;
//   adjust(values), check(values)  optional hooks of the form;
//   editedFields(), keptFields()  the message's fields (json names) that apply writes and those
//                  it leaves as stored: together every field of the message, each once.
template <class S>
concept ConfigSectionClass = requires(
    const typename S::Message& message, const QVariantMap& values, const DeviceCaps& caps)
{
    requires std::derived_from<typename S::Message, google::protobuf::Message>;
    requires std::same_as<typename S::Envelope,
        meshtastic::Config> || std::same_as<typename S::Envelope, meshtastic::ModuleConfig>;
    {
        S::key()
        } -> std::convertible_to<QString>;
    {
        S::read(message)
        } -> std::same_as<QVariantMap>;
    S::apply(message, values);
    {
        S::editedFields()
        } -> std::convertible_to<QStringList>;
    {
        S::keptFields()
        } -> std::convertible_to<QStringList>;
};

// One configuration section with its types erased, so that screens, the settings search and the
// profile code can list sections and drive a SettingsForm without knowing the section's class.
// Every operation takes the whole stored envelope (a Config for the device sections, a
// ModuleConfig for the module sections) and works on the section's variant of it, the empty
// message when the envelope holds another variant. Built once per section by of<S>(); a value
// type, safe to copy and to use from the UI thread.
struct KORVANE_APP_EXPORT SectionEntry {
    enum class Envelope { config, moduleConfig };

    using Fields = std::function<FieldList(const DeviceCaps& caps)>;
    using Read = std::function<QVariantMap(const google::protobuf::Message& envelope)>;
    // The edited copy of the section's variant (not the envelope).
    using Apply = std::function<QCoro::Task<std::shared_ptr<const google::protobuf::Message>>(
        const google::protobuf::Message& envelope, QVariantMap values)>;
    using Save = std::function<QCoro::Task<bool>(AdminSettings settings, AppDatabase& database,
        const google::protobuf::Message& envelope, QVariantMap values, DeviceCaps caps)>;

    QString key;
    Envelope envelope = Envelope::config;
    // The variant's message type (meshtastic.Config.LoRaConfig).
    const google::protobuf::Descriptor* message = nullptr;
    Fields fields;
    Read read;
    Apply apply;
    Save save;
    // Empty when the section has none.
    SettingsForm::Adjust adjust;
    SettingsForm::Check check;
    QStringList editedFields;
    QStringList keptFields;

    // The configuration cache row of the section: "config." or "module." and the key.
    QString cacheKey() const;
    const google::protobuf::Descriptor* envelopeType() const;

    template <ConfigSectionClass S> static SectionEntry of();
};

namespace section_detail {

    // The variant `key` of `envelope` (its empty message when another variant is set). Raises
    // FieldAccessError when `envelope` is not of `envelopeType`.
    KORVANE_APP_EXPORT const google::protobuf::Message& variantOf(
        const google::protobuf::Message& envelope, const google::protobuf::Descriptor* envelopeType,
        const QString& key);

    template <class S> typename S::Message variantOf(const google::protobuf::Message& envelope)
    {
        // The registry test checks that the variant `key` has the section's message type.
        return static_cast<const typename S::Message&>(
            variantOf(envelope, S::Envelope::descriptor(), S::key()));
    }

    template <class S>
    constexpr bool appliesAtOnce
        = std::is_same_v<decltype(S::apply(std::declval<const typename S::Message&>(),
                             std::declval<const QVariantMap&>())),
            typename S::Message>;

    template <class S>
    QCoro::Task<std::shared_ptr<const google::protobuf::Message>> applied(
        typename S::Message stored, QVariantMap values)
    {
        std::shared_ptr<const google::protobuf::Message> result;
        if constexpr (appliesAtOnce<S>) {
            result = std::make_shared<typename S::Message>(S::apply(stored, values));
        } else {
            auto applying = S::apply(stored, values);
            typename S::Message message = co_await std::move(applying);
            result = std::make_shared<typename S::Message>(std::move(message));
        }
        co_return result;
    }

} // namespace section_detail

// The save every section with an immediate apply shares: apply (a value it refuses fails the save
// before anything is sent), wrap the result as the envelope's only variant and write it with
// saveConfig or saveModuleConfig under the section key.
template <ConfigSectionClass S>
QCoro::Task<bool> saveSection(
    AdminSettings settings, AppDatabase& database, typename S::Message stored, QVariantMap values)
{
    static_assert(section_detail::appliesAtOnce<S>,
        "a section whose apply completes later writes its own save");
    typename S::Envelope envelope;
    proto::setMessageField(envelope, S::key(), S::apply(stored, values));
    if constexpr (std::is_same_v<typename S::Envelope, meshtastic::Config>) {
        auto writing = saveConfig(std::move(settings), database, S::key(), std::move(envelope));
        co_return co_await std::move(writing);
    } else {
        auto writing
            = saveModuleConfig(std::move(settings), database, S::key(), std::move(envelope));
        co_return co_await std::move(writing);
    }
}

template <ConfigSectionClass S> SectionEntry SectionEntry::of()
{
    using Message = typename S::Message;
    SectionEntry entry;
    entry.key = S::key();
    entry.envelope = std::is_same_v<typename S::Envelope, meshtastic::Config>
        ? Envelope::config
        : Envelope::moduleConfig;
    entry.message = Message::descriptor();
    entry.fields = [](const DeviceCaps& caps) -> FieldList {
        if constexpr (requires { S::fields(caps); })
            return S::fields(caps);
        else
            return S::fields();
    };
    entry.read = [](const google::protobuf::Message& envelope) {
        return S::read(section_detail::variantOf<S>(envelope));
    };
    entry.apply = [](const google::protobuf::Message& envelope, QVariantMap values) {
        return section_detail::applied<S>(
            section_detail::variantOf<S>(envelope), std::move(values));
    };
    // A section whose save needs a capability offers the overload that takes DeviceCaps.
    entry.save = [](AdminSettings settings, AppDatabase& database,
                     const google::protobuf::Message& envelope, QVariantMap values,
                     DeviceCaps caps) -> QCoro::Task<bool> {
        Message stored = section_detail::variantOf<S>(envelope);
        if constexpr (requires { S::save(settings, database, stored, values, caps); })
            return S::save(std::move(settings), database, std::move(stored), std::move(values),
                std::move(caps));
        else
            return S::save(std::move(settings), database, std::move(stored), std::move(values));
    };
    if constexpr (requires(QVariantMap & values) { S::adjust(values); })
        entry.adjust = [](QVariantMap& values) { S::adjust(values); };
    if constexpr (requires(const QVariantMap& values) { S::check(values); })
        entry.check = [](const QVariantMap& values) { return S::check(values); };
    entry.editedFields = S::editedFields();
    entry.keptFields = S::keptFields();
    return entry;
}

} // namespace korvane
