#pragma once

#include "app/async_value.h"
#include "app/own_device.h"
#include "app/provider_family.h"
#include "app/provider_subscription.h"
#include "data/database/channels_table.h"
#include "data/database/nodes_table.h"
#include "data/settings/device_caps.h"
#include "features/settings/extras/section_extras_model.h"

#include "korvane_app_export.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace google::protobuf {
class Message;
}

namespace korvane {

class ProviderContainer;
class SettingsForm;
struct ConfigSectionSpec;

// The view model of the radio configuration section editor (ConfigSectionPageModel { section:
// "loraSpec" }): it follows the radio session's own node number, the section's stored message,
// the own radio's device record, the own node's row, the link state, the stored channels and the
// cached Config sections the section's extras read, and from them decides what the page shows:
// - "Подключитесь к своей ноде" while no radio has reported its number in this run (a section
//   stored from an earlier connection included), "Ошибка чтения конфигурации: " and the error
//   when the stored section or the device record cannot be read, "Нода ещё не прислала эти
//   настройки" when the radio never sent the section;
// - a spinner while the message or the device record is still on its way;
// - else the form, made once from the section's fields for the capabilities of that first
//   complete build; later capabilities never change its fields, but every save gets the latest.
// A newer stored message is loaded into the form (after the current frame, if the page is still
// there) only while the form is clean and not saving, so unsaved edits are never overwritten and
// a saved form picks up what the radio reports back. A save runs the section's save and, when the
// radio acknowledged it, the section's afterSave; its outcome shows in the form (no toast). The
// section's extra view elements are worked out again after every change of the form or of the
// inputs, into one model per place.
//
// Made by QML (the container is found through the engine when the component is complete) or by
// C++ with a container. Everything keyed by the section is dropped and made again when the
// section changes. Lives on the UI thread; a save that completes after the page has gone touches
// nothing.
class KORVANE_APP_EXPORT ConfigSectionPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The section description's name as the route hands it over ("loraSpec").
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    // The section editor knows a section of that name.
    Q_PROPERTY(bool known READ isKnown NOTIFY sectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY sectionChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY sectionChanged)
    // The text of the empty-state panel shown instead of the form; empty when there is none.
    Q_PROPERTY(QString messageText READ messageText NOTIFY stateChanged)
    // The spinner: no message text, and the stored message or the device record not there yet.
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    // The form is shown.
    Q_PROPERTY(bool showsForm READ showsForm NOTIFY stateChanged)
    // Null until the first complete build.
    Q_PROPERTY(korvane::SettingsForm* form READ form NOTIFY formChanged)
    // The radio session is not ready: the form view takes no input (footer and save bar do).
    Q_PROPERTY(bool inputBlocked READ isInputBlocked NOTIFY inputBlockedChanged)
    // The extra view elements below the form.
    Q_PROPERTY(korvane::SectionExtrasModel* footerExtras READ footerExtras CONSTANT)
    // Group title to the SectionExtrasModel of the elements below that group's card, one for
    // every group of the form's fields; empty while there is no form.
    Q_PROPERTY(QVariantMap groupExtras READ groupExtrasMap NOTIFY formChanged)

public:
    static QString notConnectedText();
    static QString readErrorPrefix();
    static QString notSentText();

    explicit ConfigSectionPageModel(QObject* parent = nullptr);
    ConfigSectionPageModel(
        ProviderContainer& container, const QString& section, QObject* parent = nullptr);
    ~ConfigSectionPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    QString section() const { return m_section; }
    void setSection(const QString& section);
    bool isKnown() const { return m_spec != nullptr; }
    const ConfigSectionSpec* spec() const { return m_spec; }
    QString title() const;
    QString confirmText() const;
    QString messageText() const { return m_messageText; }
    bool isLoading() const { return m_loading; }
    bool showsForm() const { return m_form && m_messageText.isEmpty() && !m_loading; }
    SettingsForm* form() const { return m_form; }
    bool isInputBlocked() const { return !m_canSend; }
    SectionExtrasModel* footerExtras() { return &m_footerExtras; }
    // The capabilities of the latest build (what a save gets).
    const DeviceCaps& caps() const { return m_caps; }

    QVariantMap groupExtrasMap() const;
    // The extra view elements below the card of `group`; null when the form has no such group.
    SectionExtrasModel* groupExtras(const QString& group) const;

    // Saves the form through the section's save (after the user confirmed): nothing while there is
    // no form or it cannot be saved. The outcome arrives as saveFinished() and in the form.
    Q_INVOKABLE void save();
    // Runs the section's action `action` on the form (an extra element's row was tapped).
    Q_INVOKABLE void act(const QString& action);

Q_SIGNALS:
    void sectionChanged();
    void stateChanged();
    void formChanged();
    void inputBlockedChanged();
    void saveFinished(bool saved);

private:
    template <class M>
    void listenSection(const ProviderFamily<QString, AsyncValue<std::optional<M>>>& family);
    void attach(ProviderContainer& container);
    void subscribe();
    void unsubscribe();
    void rebuild();
    void scheduleReload(QVariantMap fresh);
    void updateExtras();

    QPointer<ProviderContainer> m_container;
    QString m_section;
    const ConfigSectionSpec* m_spec = nullptr;
    // Set while the subscriptions hand over their first values: one build follows.
    bool m_subscribing = false;

    std::optional<quint32> m_ownNum;
    bool m_sectionLoading = true;
    std::optional<QString> m_sectionError;
    std::shared_ptr<const google::protobuf::Message> m_stored;
    AsyncValue<OwnDevice> m_ownDevice;
    std::optional<Node> m_ownNode;
    bool m_canSend = false;
    QList<MeshChannel> m_channels;
    // The cached Config sections the section's extras read, by section key.
    QMap<QString, meshtastic::Config> m_extraConfigs;
    DeviceCaps m_caps;

    QString m_messageText;
    bool m_loading = true;
    QPointer<SettingsForm> m_form;
    // The values of the latest reload that waits for the end of the frame.
    std::optional<QVariantMap> m_pendingReload;

    SectionExtrasModel m_footerExtras;
    // Made with the form, one per group of its fields.
    QHash<QString, SectionExtrasModel*> m_groupExtras;

    ProviderSubscription m_ownNumSubscription;
    ProviderSubscription m_sectionSubscription;
    ProviderSubscription m_ownDeviceSubscription;
    ProviderSubscription m_ownNodeSubscription;
    ProviderSubscription m_canSendSubscription;
    ProviderSubscription m_channelsSubscription;
    std::vector<ProviderSubscription> m_extraConfigSubscriptions;
};

} // namespace korvane
