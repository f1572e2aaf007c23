#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <variant>

namespace korvane {

// Debug text that arrived outside frames on a stream link. Each chunk was decoded from UTF-8 on
// its own (malformed bytes became U+FFFD); chunks split lines and characters arbitrarily.
struct NodeLogText {
    QString text;
};

// One notification of the radio's Bluetooth LE log characteristic: one encoded LogRecord.
struct NodeLogRecord {
    QByteArray bytes;
};

// One chunk of a radio's debug output: exactly one of the two kinds above. Consumers tell them
// apart with text() / record() (or visit value()).
class NodeLogChunk {
public:
    NodeLogChunk() = default;
    NodeLogChunk(NodeLogText text)
        : m_value(std::move(text))
    {
    }
    NodeLogChunk(NodeLogRecord record)
        : m_value(std::move(record))
    {
    }

    // The text kind, or null for a record.
    const NodeLogText* text() const { return std::get_if<NodeLogText>(&m_value); }
    // The record kind, or null for text.
    const NodeLogRecord* record() const { return std::get_if<NodeLogRecord>(&m_value); }
    const std::variant<NodeLogText, NodeLogRecord>& value() const { return m_value; }

private:
    std::variant<NodeLogText, NodeLogRecord> m_value;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::NodeLogChunk)
