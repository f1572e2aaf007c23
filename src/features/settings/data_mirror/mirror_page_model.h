#pragma once

#include "app/provider_subscription.h"
#include "features/settings/data_mirror/mirror_page_hidden_rows.h"
#include "mirror/mirror_config.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

class MirrorRealtime;
class ProviderContainer;

// The view model of the mirror page: the switch with the feed's state, the address field (seeded
// once from the stored address), the check that asks the typed server for its node list before
// the address and the switch are stored, the reconnect of a feed that is down, and the channels
// hidden from the chat list with their way back.
//
// A check stores "mirror.address" (the typed text, trimmed) and then "mirror.enabled" = "true",
// each write awaited, only after the server answered; any failure of it leaves both settings as
// they were and shows "Не удалось: " and its reason. While a check runs a second one (the button,
// the switch, Enter) does nothing, so a late answer can never store an older address. Turning
// the mirror off stores only "mirror.enabled" = "false". Made by QML (the container is found
// through the engine) or by C++ with a container. UI thread; a check that ends after the page has
// gone stores what it found but shows nothing.
class KORVANE_APP_EXPORT MirrorPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString address READ address NOTIFY changed)
    // The switch: the stored enabled flag.
    Q_PROPERTY(bool on READ isOn NOTIFY changed)
    // Under the switch: the feed's state while on, else "Выключено".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool checking READ isChecking NOTIFY changed)
    // "Будет использован: " and the base address when the text gives one; else empty.
    Q_PROPERTY(QString usedText READ usedText NOTIFY changed)
    // "Неверный адрес" when the trimmed text is not empty and gives no address; else empty.
    Q_PROPERTY(QString addressError READ addressError NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)
    // The mirror is on, its feed exists and is not connected.
    Q_PROPERTY(bool showsReconnect READ showsReconnect NOTIFY changed)
    // The result line: the error text, else the success text; empty for none.
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    Q_PROPERTY(bool resultIsError READ resultIsError NOTIFY changed)
    Q_PROPERTY(korvane::MirrorPageHiddenRows* hiddenRows READ hiddenRows CONSTANT)

public:
    explicit MirrorPageModel(QObject* parent = nullptr);
    explicit MirrorPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~MirrorPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    // The feed's state as the switch's subtitle shows it; no feed reads as idle.
    static QString stateText(const MirrorRealtime* realtime);

    const QString& address() const { return m_address; }
    bool isOn() const { return m_config && m_config->enabled; }
    QString subtitle() const;
    bool isChecking() const { return m_checking; }
    QString usedText() const;
    QString addressError() const;
    QString buttonText() const;
    bool buttonEnabled() const;
    bool showsReconnect() const;
    QString resultText() const;
    bool resultIsError() const { return m_error.has_value(); }
    MirrorPageHiddenRows* hiddenRows() { return &m_hiddenRows; }

    // The field's text changed: the result line is cleared.
    Q_INVOKABLE void setAddress(const QString& text);
    // The switch was flipped to `on`: a check, or turning the mirror off.
    Q_INVOKABLE void toggle(bool on);
    // The button and Enter: checks the typed address and, when the server answers, stores it and
    // switches the mirror on. Nothing while a check runs.
    Q_INVOKABLE void checkAndEnable();
    // Stores "mirror.enabled" = "false"; the address stays.
    Q_INVOKABLE void disable();
    // Drops the feed's wait and connects again at once.
    Q_INVOKABLE void reconnect();
    // Shows the hidden channel `channelKey` in the chat list again.
    Q_INVOKABLE void unhide(const QString& channelKey);

Q_SIGNALS:
    void changed();

private:
    void attach(ProviderContainer& container);
    bool usable() const;
    // The trimmed field text differs from the stored address (true before the settings came).
    bool isChanged() const;
    QCoro::Task<void> checkTask(QUrl base, QString typed);

    QPointer<ProviderContainer> m_container;
    std::optional<MirrorConfig> m_config;
    std::shared_ptr<MirrorRealtime> m_realtime;
    QString m_address;
    bool m_seeded = false;
    bool m_checking = false;
    std::optional<QString> m_error;
    std::optional<QString> m_success;
    MirrorPageHiddenRows m_hiddenRows;
    ProviderSubscription m_configSubscription;
    ProviderSubscription m_realtimeSubscription;
    ProviderSubscription m_hiddenSubscription;
};

} // namespace korvane
