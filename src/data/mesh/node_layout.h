#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace korvane {

// The optional facts a node row can show, in the order rows and the layout sheet list them.
enum class NodeRowField {
    id,
    role,
    preset,
    lastHeard,
    hops,
    position,
    signal,
    mqtt,
    publicKey,
    hardware,
    firmware,
};

// Every field in row order.
KORVANE_APP_EXPORT const QList<NodeRowField>& nodeRowFields();
// The field's name in the stored layout ("lastHeard").
KORVANE_APP_EXPORT QString nodeRowFieldName(NodeRowField field);
// The short Russian label beside the field's switch in the layout sheet.
KORVANE_APP_EXPORT QString nodeRowFieldLabel(NodeRowField field);
// Shown only when the user turns them on: the hardware model and the firmware.
KORVANE_APP_EXPORT bool isOptInField(NodeRowField field);

// Which of the optional facts a node row leaves out. An immutable value stored as the JSON list
// of the setting "nodes.layout", which holds only the differences from the default so that fields
// added later take their own default. Reading never fails: unreadable text gives the default.
class KORVANE_APP_EXPORT NodeLayout {
public:
    // The default layout: everything but the opt-in fields.
    NodeLayout();
    explicit NodeLayout(QSet<NodeRowField> hidden);

    const QSet<NodeRowField>& hidden() const { return m_hidden; }
    bool shows(NodeRowField field) const { return !m_hidden.contains(field); }
    NodeLayout toggle(NodeRowField field, bool show) const;

    // A compact JSON list: the names of hidden default fields and "+" with the names of shown
    // opt-in fields.
    QString encode() const;
    static NodeLayout decode(const std::optional<QString>& text);

    bool operator==(const NodeLayout&) const = default;

private:
    QSet<NodeRowField> m_hidden;
};

} // namespace korvane
