#pragma once

#include "data/database/messages_table.h"

#include <QDateTime>
#include <QString>

#include <ostream>

// Message rows for the chat helper tests, built from a few fields.
namespace korvane::test {

// A UTC instant from ISO-8601 text such as "2025-03-10T20:57:30.250Z".
inline QDateTime utc(const QString& text)
{
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    return value.toUTC();
}

inline Message received(qint64 id, qint64 fromNum, const QString& body, const QDateTime& rxTime)
{
    return Message({ .id = id,
        .fromNum = fromNum,
        .toNum = 4294967295,
        .body = body,
        .rxTime = rxTime,
        .heardOnRadio = true });
}

inline Message sent(qint64 id, const QString& body, const QDateTime& rxTime)
{
    return Message({ .id = id,
        .fromNum = 1,
        .toNum = 4294967295,
        .body = body,
        .rxTime = rxTime,
        .isOutgoing = true });
}

// A copy of the row with some fields changed.
template <typename Change> Message with(const Message& row, Change change)
{
    Message::Fields fields = row.fields();
    change(fields);
    return Message(fields);
}

} // namespace korvane::test

namespace korvane {
// Short form in failure messages: the id and body of each row.
inline void PrintTo(const Message& row, std::ostream* out)
{
    *out << "Message(" << row.id() << ", \"" << row.body().toStdString() << "\")";
}
} // namespace korvane
