#pragma once

#include "app/provider_subscription.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace korvane {

class ProviderContainer;

// The view model of the "О приложении" card of the settings home: the running version ("…"
// until it is known), the manual update check and the switch of the automatic check at start
// ("update.autoCheck"). A check that finds a newer release clears "update.dismissed" (the
// banner comes back even for a release the user had dismissed), has the latest release read
// again and offers the release page in a toast; failures are error toasts. While a check runs
// no other starts. A check that ends after the card has gone changes and shows nothing. Made
// by QML (the container is found through the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT AboutSectionModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(bool checking READ isChecking NOTIFY checkingChanged)
    Q_PROPERTY(bool autoCheck READ autoCheck WRITE setAutoCheck NOTIFY autoCheckChanged)

public:
    static QString latestText(); // "Установлена последняя версия"
    static QString failurePrefix(); // "Не удалось проверить: "
    // "Доступна версия " + tag + " — нажмите, чтобы скачать"
    static QString availableText(const QString& tag);

    explicit AboutSectionModel(QObject* parent = nullptr);
    explicit AboutSectionModel(ProviderContainer& container, QObject* parent = nullptr);
    ~AboutSectionModel() override;

    void classBegin() override { }
    void componentComplete() override;

    QString version() const { return m_version; }
    bool isChecking() const { return m_checking; }
    bool autoCheck() const { return m_autoCheck; }
    // Stores "update.autoCheck" as "true" or "false"; the switch follows the stored value.
    void setAutoCheck(bool on);

    // "Проверить обновления"; nothing while a check runs.
    Q_INVOKABLE void check();

Q_SIGNALS:
    void versionChanged();
    void checkingChanged();
    void autoCheckChanged();

private:
    void attach(ProviderContainer& container);
    void setChecking(bool checking);
    QCoro::Task<void> checkTask();

    QPointer<ProviderContainer> m_container;
    QString m_version;
    bool m_checking = false;
    bool m_autoCheck = true;
    ProviderSubscription m_versionSubscription;
    ProviderSubscription m_autoCheckSubscription;
};

} // namespace korvane
