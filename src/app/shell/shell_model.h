#pragma once

#include "app/provider_subscription.h"
#include "core/radio/radio_state.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class ProviderContainer;

// What the shell shows beside the pages: the five tabs, the chat tab's unread badge, the
// settings tab's new-release dot and the rail's radio state dot. One per shell view, on the UI
// thread. The unread count and the release flag are fed by the chat and update providers; until
// they are, the shell shows no badge and no dot. The radio state follows the radio session of the
// container attached to the QML engine, when there is one.
class KORVANE_APP_EXPORT ShellModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(
        int unreadCount READ unreadCountValue WRITE setUnreadCountValue NOTIFY unreadCountChanged)
    Q_PROPERTY(QString chatBadge READ chatBadge NOTIFY unreadCountChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable WRITE setUpdateAvailable NOTIFY
            updateAvailableChanged)
    Q_PROPERTY(
        int radioState READ radioStateValue WRITE setRadioStateValue NOTIFY radioStateChanged)
    Q_PROPERTY(QColor radioStateColor READ radioStateColor NOTIFY radioStateChanged)
    Q_PROPERTY(QString radioStateText READ radioStateText NOTIFY radioStateChanged)

public:
    explicit ShellModel(QObject* parent = nullptr);
    ~ShellModel() override;

    // Each tab as { label, icon, selectedIcon, root }.
    static QVariantList tabs();

    // The badge of a total unread count: none (empty) up to 0, the count up to 99, then "99+".
    static QString unreadBadgeText(qint64 count);

    qint64 unreadCount() const { return m_unreadCount; }
    void setUnreadCount(qint64 count);
    QString chatBadge() const { return unreadBadgeText(m_unreadCount); }

    bool updateAvailable() const { return m_updateAvailable; }
    void setUpdateAvailable(bool available);

    RadioState radioState() const { return m_radioState; }
    void setRadioState(RadioState state);
    QColor radioStateColor() const;
    QString radioStateText() const;

    // Follows the radio session and the chats' total unread count of `container` from now on.
    void setContainer(ProviderContainer* container);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void unreadCountChanged();
    void updateAvailableChanged();
    void radioStateChanged();

private:
    // QML of Qt 6.4 cannot assign to 64-bit properties; counts beyond int read as int's limit.
    int unreadCountValue() const;
    void setUnreadCountValue(int count) { setUnreadCount(count); }
    int radioStateValue() const { return static_cast<int>(m_radioState); }
    void setRadioStateValue(int state);

    qint64 m_unreadCount = 0;
    bool m_updateAvailable = false;
    RadioState m_radioState = RadioState::idle;
    ProviderSubscription m_radio;
    ProviderSubscription m_unread;
    ProviderSubscription m_update;
};

} // namespace korvane
