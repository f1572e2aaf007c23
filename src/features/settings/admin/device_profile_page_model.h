#pragma once

#include "app/async_value.h"
#include "app/own_device.h"
#include "app/provider_subscription.h"
#include "data/settings/profile_item.h"
#include "features/settings/admin/device_profile_review_model.h"
#include "features/settings/admin/own_radio_link.h"

#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace korvane {

struct ProfileResult;
class ProviderContainer;

// The view model of the backup page: saves the own radio's configuration to a profile file and
// writes such a file back. Export builds the profile from the node database with the security
// section as the secure store completes it (the node's private key included), so that a backup
// carries the node's identity; the file is written owner-only and whole or not at all. Import
// reads and plans the chosen file, hands the view a review model to choose the sections from, and
// writes the chosen items while the progress text counts the steps. File reads and writes run on
// a worker thread.
//
// Made by QML (the container is found through the engine) or by C++ with a container. UI thread;
// work that completes after the page has gone changes and shows nothing.
class KORVANE_APP_EXPORT DeviceProfilePageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The session knows its own node number.
    Q_PROPERTY(bool connected READ isConnected NOTIFY changed)
    // Export works from stored data: the own node is known and no import is being written.
    Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY changed)
    // Import also needs a radio that can take writes.
    Q_PROPERTY(bool importEnabled READ importEnabled NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    // "d / t  label" of the step being written; empty before the first report.
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged)
    // The open review of a planned import; null while none is open.
    Q_PROPERTY(korvane::DeviceProfileReviewModel* review READ review NOTIFY reviewChanged)

public:
    static QString savedText();
    static QString saveFailedPrefix();
    static QString openFailedPrefix();
    static QString nothingToWriteText();
    static QString writtenText();
    // The toast of an import that did not go through, after it is no longer busy.
    static QString resultText(const ProfileResult& result);

    explicit DeviceProfilePageModel(QObject* parent = nullptr);
    explicit DeviceProfilePageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~DeviceProfilePageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    bool isConnected() const { return m_radio.ownNum().has_value(); }
    bool exportEnabled() const { return m_radio.ownNum() && !m_busy; }
    bool importEnabled() const { return exportEnabled() && m_radio.canSend(); }
    bool isBusy() const { return m_busy; }
    QString progressText() const { return m_progressText; }
    DeviceProfileReviewModel* review() const { return m_review; }

    // After the user's yes to the warning: builds the profile and asks where to save it.
    Q_INVOKABLE void exportProfile();
    // Asks for a file, reads and plans it and, when it holds settings, opens the review.
    Q_INVOKABLE void importProfile();
    // The review closed with "Записать": writes its ticked sections.
    Q_INVOKABLE void writeReviewed();
    // The review closed any other way.
    Q_INVOKABLE void closeReview();

Q_SIGNALS:
    void changed();
    void progressTextChanged();
    void reviewChanged();
    // A review was made: the view opens its dialog.
    void reviewRequested();
    // The security section or the device facts were delivered again.
    void inputsUpdated();

private:
    void attach(ProviderContainer& container);
    void setBusy(bool busy);
    void setProgressText(const QString& text);
    void setReview(DeviceProfileReviewModel* review);
    // Waits until the security section and the device facts are no longer loading.
    QCoro::Task<void> settledInputs();
    // The security section with the node's private key; none when not stored. Raises the secure
    // store's failure.
    std::optional<meshtastic::Config> securityNow() const;
    QCoro::Task<void> exportTask();
    QCoro::Task<void> importTask();
    QCoro::Task<void> applyTask(QList<ProfileItem> items);

    QPointer<ProviderContainer> m_container;
    OwnRadioLink m_radio;
    bool m_busy = false;
    QString m_progressText;
    QPointer<DeviceProfileReviewModel> m_review;
    AsyncValue<std::optional<meshtastic::Config>> m_security;
    AsyncValue<OwnDevice> m_device;
    ProviderSubscription m_securitySubscription;
    ProviderSubscription m_deviceSubscription;
};

} // namespace korvane
