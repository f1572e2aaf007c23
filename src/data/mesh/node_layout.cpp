/*
 * Keeps the choice of which fields a node row shows and stores it as a JSON array of names. Fields
 * are either shown by default or opt-in, and the text records only departures from that: a plain
 * name hides a default field, a name with "+" shows an opt-in one. Encoding and decoding both walk
 * the same field list, so they cover the same fields. A layout is changed by making a new one from
 * a modified copy of its hidden set.
 */
#include "data/mesh/node_layout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

// A field left out of this list would be neither written by encode nor read by decode, so hiding
// it would not survive storing. The list is built once and the reference stays valid after the
// call.
const QList<NodeRowField>& nodeRowFields()
{
    static const QList<NodeRowField> fields { NodeRowField::id, NodeRowField::role,
        NodeRowField::preset, NodeRowField::lastHeard, NodeRowField::hops, NodeRowField::position,
        NodeRowField::signal, NodeRowField::mqtt, NodeRowField::publicKey, NodeRowField::hardware,
        NodeRowField::firmware };
    return fields;
}

// These names are the stored form; renaming one makes decode ignore entries saved under the old
// name.
QString nodeRowFieldName(NodeRowField field)
{
    switch (field) {
    case NodeRowField::id:
        return u"id"_s;
    case NodeRowField::role:
        return u"role"_s;
    case NodeRowField::preset:
        return u"preset"_s;
    case NodeRowField::lastHeard:
        return u"lastHeard"_s;
    case NodeRowField::hops:
        return u"hops"_s;
    case NodeRowField::position:
        return u"position"_s;
    case NodeRowField::signal:
        return u"signal"_s;
    case NodeRowField::mqtt:
        return u"mqtt"_s;
    case NodeRowField::publicKey:
        return u"publicKey"_s;
    case NodeRowField::hardware:
        return u"hardware"_s;
    case NodeRowField::firmware:
        return u"firmware"_s;
    }
    return {};
}

// Display text only, so wording can change without touching stored layouts.
QString nodeRowFieldLabel(NodeRowField field)
{
    switch (field) {
    case NodeRowField::id:
        return u"Идентификатор"_s;
    case NodeRowField::role:
        return u"Роль устройства"_s;
    case NodeRowField::preset:
        return u"Пресет"_s;
    case NodeRowField::lastHeard:
        return u"Время последнего вещания"_s;
    case NodeRowField::hops:
        return u"Прыжков"_s;
    case NodeRowField::position:
        return u"Позиция"_s;
    case NodeRowField::signal:
        return u"Сигнал"_s;
    case NodeRowField::mqtt:
        return u"MQTT"_s;
    case NodeRowField::publicKey:
        return u"Публичный ключ"_s;
    case NodeRowField::hardware:
        return u"Модель устройства"_s;
    case NodeRowField::firmware:
        return u"Версия прошивки"_s;
    }
    return {};
}

// Moving a field between the two kinds changes what stored arrays mean for it, because only opt-in
// fields are looked up with the "+".
bool isOptInField(NodeRowField field)
{
    return field == NodeRowField::hardware || field == NodeRowField::firmware;
}

// Must hide exactly the fields isOptInField names: decoding no text hides those, and the two
// defaults would otherwise differ.
NodeLayout::NodeLayout()
    : m_hidden { NodeRowField::hardware, NodeRowField::firmware }
{
}

NodeLayout::NodeLayout(QSet<NodeRowField> hidden)
    : m_hidden(std::move(hidden))
{
}

NodeLayout NodeLayout::toggle(NodeRowField field, bool show) const
{
    QSet<NodeRowField> hidden = m_hidden;
    if (show)
        hidden.remove(field);
    else
        hidden.insert(field);
    return NodeLayout(std::move(hidden));
}

QString NodeLayout::encode() const
{
    QJsonArray entries;
    // Walking the list, not the set, gives a fixed order. The default layout becomes [], and one
    // with MQTT hidden and firmware shown becomes ["mqtt","+firmware"].
    for (const NodeRowField field : nodeRowFields()) {
        if (isOptInField(field) && shows(field))
            entries.append(u'+' + nodeRowFieldName(field));
        else if (!isOptInField(field) && !shows(field))
            entries.append(nodeRowFieldName(field));
    }
    return QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
}

NodeLayout NodeLayout::decode(const std::optional<QString>& text)
{
    // Stays empty for absent or unreadable text or a document that isn't an array, which leads to
    // the default layout below.
    QStringList entries;
    if (text && !text->isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            for (const QJsonValue entry : document.array()) {
                if (entry.isString())
                    entries.append(entry.toString());
            }
        }
    }
    QSet<NodeRowField> hidden;
    for (const NodeRowField field : nodeRowFields()) {
        const QString name = nodeRowFieldName(field);
        // From ["+firmware"] hardware is hidden and firmware shown. Unknown names match no field
        // and drop out, as does a plain "firmware" without the "+".
        const bool isHidden
            = isOptInField(field) ? !entries.contains(u'+' + name) : entries.contains(name);
        if (isHidden)
            hidden.insert(field);
    }
    return NodeLayout(std::move(hidden));
}

} // namespace korvane
