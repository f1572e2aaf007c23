#pragma once

#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"
#include "data/mesh/node_layout.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of the node row layout sheet: one switch per optional row fact (maps of name,
// label and shown, in row order) and the preview row of the first node of the filtered list.
// A switch stores the toggled layout in "nodes.layout" at once without waiting for the write (a
// failed write is journalled and the stored layout stays); the switches and the preview follow
// the stored setting. The filtered nodes are followed only while the sheet is open (every node is
// read again at each text heard); a sheet opened again keeps its preview until they are read.
// Made by QML or by C++ with a container; UI thread.
class KORVANE_APP_EXPORT NodeLayoutSheetModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Whether the sheet is open (true until told otherwise).
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(QVariantList fields READ fields NOTIFY changed)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed)
    // The preview row's facts (NodeTileFacts::toVariant); empty without a node.
    Q_PROPERTY(QVariantMap preview READ preview NOTIFY changed)

public:
    explicit NodeLayoutSheetModel(QObject* parent = nullptr);
    NodeLayoutSheetModel(ProviderContainer& container, QObject* parent = nullptr);
    ~NodeLayoutSheetModel() override;

    void classBegin() override { }
    void componentComplete() override;

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    QVariantList fields() const;
    bool hasPreview() const { return m_first.has_value(); }
    QVariantMap preview() const;

    // Shows or hides the field named `name` ("lastHeard"); an unknown name does nothing.
    Q_INVOKABLE void setShown(const QString& name, bool on);

Q_SIGNALS:
    void openChanged();
    void changed();

private:
    void attach(ProviderContainer& container);
    // Follows the filtered nodes while the sheet is open.
    void followNodes();

    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_layoutSubscription;
    ProviderSubscription m_nodesSubscription;
    ProviderSubscription m_presetSubscription;
    NodeLayout m_layout;
    std::optional<Node> m_first;
    QString m_ownPreset;
    bool m_open = true;
};

} // namespace korvane
