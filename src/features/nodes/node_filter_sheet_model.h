#pragma once

#include "app/provider_subscription.h"
#include "data/mesh/node_filter.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace korvane {

class ProviderContainer;

// The view model of the node filter sheet: the chips of the sort order, the heard-within limit,
// the hop limit, the device roles (the deprecated router-client role only while a known node has
// it or it is selected) and, while the mirror is active, the node source; the five switches; and
// whether the reset is offered. Each choice replaces the shared filter with a copy that differs
// in that one field; the search text is never touched. Chip lists are maps of label, selected and
// value; switches maps of key, title, subtitle and on. The roles of the nodes are followed only
// while the sheet is open (every node is read again at each text heard); a sheet opened again
// keeps the roles it knew until they are read. Made by QML or by C++ with a container; UI thread.
class KORVANE_APP_EXPORT NodeFilterSheetModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Whether the sheet is open (true until told otherwise).
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(QVariantList sortChips READ sortChips NOTIFY changed)
    Q_PROPERTY(QVariantList heardChips READ heardChips NOTIFY changed)
    Q_PROPERTY(QVariantList hopsChips READ hopsChips NOTIFY changed)
    // "все": no role chosen.
    Q_PROPERTY(bool allRoles READ allRoles NOTIFY changed)
    Q_PROPERTY(QVariantList roleChips READ roleChips NOTIFY changed)
    Q_PROPERTY(bool showSource READ showSource NOTIFY changed)
    Q_PROPERTY(QVariantList sourceChips READ sourceChips NOTIFY changed)
    Q_PROPERTY(QVariantList switches READ switches NOTIFY changed)
    // The filter differs from the defaults in more than its search text and sort order.
    Q_PROPERTY(bool active READ isActive NOTIFY changed)

public:
    // Chip value of "за всё время" and "любое".
    static constexpr int anyValue = -1;

    explicit NodeFilterSheetModel(QObject* parent = nullptr);
    NodeFilterSheetModel(ProviderContainer& container, QObject* parent = nullptr);
    ~NodeFilterSheetModel() override;

    void classBegin() override { }
    void componentComplete() override;

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    QVariantList sortChips() const;
    QVariantList heardChips() const;
    QVariantList hopsChips() const;
    bool allRoles() const { return m_filter.roles().isEmpty(); }
    QVariantList roleChips() const;
    bool showSource() const { return m_mirrorActive; }
    QVariantList sourceChips() const;
    QVariantList switches() const;
    bool isActive() const { return m_filter.active(); }

    // `value` of the tapped chip (see the chip lists).
    Q_INVOKABLE void chooseSort(int value);
    Q_INVOKABLE void chooseHeard(int value);
    Q_INVOKABLE void chooseHops(int value);
    Q_INVOKABLE void chooseSource(int value);
    // "все": every role.
    Q_INVOKABLE void chooseAllRoles();
    Q_INVOKABLE void setRole(int role, bool on);
    // `key` is "favoritesOnly", "encryptedOnly", "signedOnly", "hideMqtt" or "showIgnored".
    Q_INVOKABLE void setSwitch(const QString& key, bool on);
    // The defaults, keeping the search text and the sort order.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void openChanged();
    void changed();

private:
    void attach(ProviderContainer& container);
    // Follows the nodes while the sheet is open.
    void followNodes();
    void change(const NodeFilter::Changes& changes);

    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_filterSubscription;
    ProviderSubscription m_mirrorSubscription;
    ProviderSubscription m_nodesSubscription;
    NodeFilter m_filter;
    bool m_open = true;
    bool m_mirrorActive = false;
    QSet<qint64> m_knownRoles;
};

} // namespace korvane
