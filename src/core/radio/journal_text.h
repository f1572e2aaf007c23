#pragma once

#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QString>

// One-line descriptions of what the radio sends, for the journal. Each comes in two forms: the
// screen form, and the file form (`hidePrivate` true), in which message contents, channel names,
// MQTT topics, free text of notifications and coordinates in log text are hidden, so that the
// journal file can go into a diagnostic report. Text that is not valid UTF-8 is shown with
// replacement characters.
namespace korvane {

// The message by its payload variant ("моя нода !0000abcd", "канал 0 PRIMARY «Home»").
KORVANE_APP_EXPORT QString describeFromRadio(
    const meshtastic::FromRadio& message, bool hidePrivate = false);
// "!from → !to" (or "^all"), the port and, for text, the text itself or only its length, the
// signal and the MQTT origin.
KORVANE_APP_EXPORT QString describePacket(const meshtastic::MeshPacket& packet, bool hidePrivate);
// Level (unless UNSET), "[source] " and the message without trailing white space.
KORVANE_APP_EXPORT QString describeLogRecord(const meshtastic::LogRecord& record);
// The radio's log text with the value of every coordinate ("lat=55.75", "Longitude: 37",
// "pos_lat=+55.7", "\"latitude_i\":557558000") and the received text after "msg=" replaced by
// "…".
KORVANE_APP_EXPORT QString redactNodeLog(const QString& text);

} // namespace korvane
