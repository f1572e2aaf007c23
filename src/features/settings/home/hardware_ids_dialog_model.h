#pragma once

#include "app/provider_subscription.h"
#include "core/radio/hardware_ids.h"

#include "korvane_app_export.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace korvane {

class ProviderContainer;
class RadioSession;

// The view model of the "Аппаратные id ноды" dialog: the identifiers of the connected radio as
// HardwareIds builds them from the session's own MyNodeInfo, User and DeviceMetadata and the
// connection text (the endpoint kind's name and the target's title, joined by " · "). It follows
// the session, so an open dialog fills in when the radio connects. Without the own MyNodeInfo
// there are no rows and nothing to copy. Made by QML (the container is found through the engine)
// or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT HardwareIdsDialogModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The session has the own MyNodeInfo: rows are shown and can be copied.
    Q_PROPERTY(bool available READ isAvailable NOTIFY idsChanged)
    // Each row as { label, value }.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY idsChanged)
    Q_PROPERTY(QString text READ text NOTIFY idsChanged)

public:
    static QString copiedText(); // "Скопировано"

    explicit HardwareIdsDialogModel(QObject* parent = nullptr);
    explicit HardwareIdsDialogModel(ProviderContainer& container, QObject* parent = nullptr);
    ~HardwareIdsDialogModel() override;

    void classBegin() override { }
    void componentComplete() override;

    const HardwareIds& ids() const { return m_ids; }
    bool isAvailable() const { return m_ids.myInfo().has_value(); }
    QVariantList rows() const;
    QString text() const { return isAvailable() ? m_ids.asText() : QString(); }

    // "Копировать": the rows as text on the clipboard and the toast "Скопировано"; nothing
    // without the own MyNodeInfo.
    Q_INVOKABLE void copy();

    // The identifiers of what `session` knows now.
    static HardwareIds idsOf(const RadioSession& session);

Q_SIGNALS:
    void idsChanged();

private:
    void attach(ProviderContainer& container);
    void follow(const std::shared_ptr<RadioSession>& session);
    void refresh();

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<RadioSession> m_session;
    QMetaObject::Connection m_changedConnection;
    QMetaObject::Connection m_packetsConnection;
    ProviderSubscription m_radioSubscription;
    HardwareIds m_ids;
    QString m_lastText;
    bool m_lastAvailable = false;
};

} // namespace korvane
