#pragma once

#include "app/async_value.h"
#include "app/own_device.h"
#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ProviderContainer;
class SettingsForm;

// The view model of the owner editor ("/settings/user"): it follows the radio session's own node
// number, the own node's row, the own radio's firmware record, the cached status message module
// and whether the radio can send, and decides what the page shows, the first that applies:
// "Подключитесь к своей ноде" without an own number, the row's or the firmware record's read
// error, a spinner while the row is loading, "Своя нода !1234abcd ещё не загружена" when the row
// is not there, a spinner while the row, the record or the cached status module has not been
// read yet, else the form.
// The form is made once, from the firmware and the status support of that first complete build,
// and keeps its fields for the life of the page; later builds only bring in values, after the
// current frame and only while the form is clean and not saving, so an edit is never overwritten
// and an untouched form follows the radio. A save runs UserSection::save; the page stays open.
//
// Made by QML (the container is found through the engine when the component is complete) or by
// C++ with a container. Lives on the UI thread; a save that completes after the page has gone
// touches nothing of it.
class KORVANE_APP_EXPORT UserConfigPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The text of the panel shown instead of the form; empty when there is none.
    Q_PROPERTY(QString messageText READ messageText NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool showsForm READ showsForm NOTIFY stateChanged)
    // Null until the first complete build.
    Q_PROPERTY(korvane::SettingsForm* form READ form NOTIFY formChanged)
    // The radio cannot send: the form view takes no input.
    Q_PROPERTY(bool inputBlocked READ isInputBlocked NOTIFY inputBlockedChanged)
    // The card above the form: the own node's id and its hardware model's name.
    Q_PROPERTY(QString nodeId READ nodeId NOTIFY stateChanged)
    Q_PROPERTY(QString hardwareModel READ hardwareModel NOTIFY stateChanged)
    // The save question: "Сохранить конфигурацию пользователя в <long name or id>?".
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY stateChanged)

public:
    static QString title();
    static QString notConnectedText();
    static QString nodeErrorPrefix();
    static QString firmwareErrorPrefix();
    static QString rebootNote();
    // "Своя нода " + the id + " ещё не загружена".
    static QString notLoadedText(quint32 num);
    // The name of `model` in the radio's hardware model list; the number when it has none.
    static QString hardwareModelName(qint64 model);

    explicit UserConfigPageModel(QObject* parent = nullptr);
    explicit UserConfigPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~UserConfigPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    QString messageText() const { return m_messageText; }
    bool isLoading() const { return m_loading; }
    bool showsForm() const { return m_form && m_messageText.isEmpty() && !m_loading; }
    SettingsForm* form() const { return m_form; }
    bool isInputBlocked() const { return !m_canSend; }
    QString nodeId() const;
    QString hardwareModel() const;
    QString confirmText() const;

    // Saves the form (after the user confirmed); nothing while it cannot be saved. The outcome
    // arrives as saveFinished() and in the form.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void stateChanged();
    void formChanged();
    void inputBlockedChanged();
    void saveFinished(bool saved);

private:
    void attach(ProviderContainer& container);
    void rebuild();
    void scheduleReload(QVariantMap fresh);

    QPointer<ProviderContainer> m_container;
    bool m_subscribing = false;

    std::optional<quint32> m_ownNum;
    AsyncValue<std::optional<Node>> m_ownNode;
    AsyncValue<OwnDevice> m_ownDevice;
    // The cached status message text; none while the radio has not reported the module.
    std::optional<QString> m_statusText;
    // The cached status module has not been read yet: the form waits for it, so that its field
    // list does not depend on which read came first.
    bool m_statusLoading = true;
    bool m_canSend = false;

    QString m_messageText;
    bool m_loading = true;
    std::optional<Node> m_shownNode;
    QPointer<SettingsForm> m_form;
    std::optional<QVariantMap> m_pendingReload;

    ProviderSubscription m_ownNumSubscription;
    ProviderSubscription m_ownNodeSubscription;
    ProviderSubscription m_ownDeviceSubscription;
    ProviderSubscription m_statusSubscription;
    ProviderSubscription m_canSendSubscription;
};

} // namespace korvane
