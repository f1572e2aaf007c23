#pragma once

#include "app/own_device.h"
#include "data/database/channels_table.h"
#include "data/database/nodes_table.h"
#include "features/settings/extras/section_extras_model.h"

#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace google::protobuf {
class Message;
}

namespace korvane {

class ProviderContainer;
class SettingsForm;
struct SectionEntry;

// What a section's extra view elements are worked out from, on every change of the form and of
// the page's inputs.
struct SectionExtrasInput {
    // The form's current values.
    const QVariantMap& values;
    // The stored envelope of the section (a Config or a ModuleConfig).
    const google::protobuf::Message& stored;
    // What the own radio told about itself; always there once the form is shown.
    const OwnDevice& ownDevice;
    // The own node's row; none while there is none.
    const std::optional<Node>& ownNode;
    // The stored channel rows by slot; empty while they load.
    const QList<MeshChannel>& channels;
    // The cached Config sections the section reads (ConfigSectionSpec::readsConfig) by section key;
    // a section that is not cached, or cannot be read, is missing.
    const QMap<QString, meshtastic::Config>& configs;
};

// The description of one radio configuration section as its editor page shows it: the route key
// the router hands over by the description's name ("loraSpec" for "/settings/lora"), the section of the
// configuration model it edits (fields, read, save, adjust and check all come from its
// SectionEntry; the stored message comes from configProvider or moduleConfigProvider by the
// entry's envelope), the page title, the body of the save confirmation, what runs after an
// acknowledged save, and the extra view elements shown below the form and below named group
// cards. Immutable values, made once for the run; the table lists them in the order of the
// settings routes, which the settings index follows.
struct KORVANE_APP_EXPORT ConfigSectionSpec {
    using AfterSave = std::function<void(ProviderContainer& container)>;
    using Footer = std::function<QList<SectionExtra>(const SectionExtrasInput& input)>;
    // Group title to the elements shown directly below that group's card.
    using GroupExtras
        = std::function<QMap<QString, QList<SectionExtra>>(const SectionExtrasInput& input)>;
    // An action an extra element offers (a row the user taps), given the form and the container.
    using Action = std::function<void(SettingsForm& form, ProviderContainer& container)>;

    // The name the route hands over ("loraSpec").
    QString name;
    // The last segment of the section's route ("lora" for "/settings/lora").
    QString routeKey;
    const SectionEntry* entry = nullptr;
    QString title;
    QString confirmText;
    AfterSave afterSave {};
    Footer footer {};
    GroupExtras groupExtras {};
    // By action name; the page runs them for its extras (ConfigSectionPageModel::act).
    QMap<QString, Action> actions {};
    // Sections of the radio's Config ("lora") whose cached values the extras read besides the
    // section's own stored message; the page follows them.
    QStringList readsConfig {};

    // The section key ("lora"), as cached and saved.
    QString section() const;

    // Every section in route order.
    static const QList<ConfigSectionSpec>& all();
    // The section description named `name`, or null.
    static const ConfigSectionSpec* find(QStringView name);
    // The section description of the route key `routeKey`, or null.
    static const ConfigSectionSpec* forRoute(QStringView routeKey);
};

} // namespace korvane
