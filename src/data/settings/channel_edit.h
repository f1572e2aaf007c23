#pragma once

#include "data/settings/admin_settings.h"
#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include "meshtastic/channel.pb.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace korvane {

class AppDatabase;
class MeshChannel;

// The model of the editor of one channel slot: a stored channel as the values of a SettingsForm,
// the form's fields and its adjust and check hooks, the Channel message built back from the
// values on top of the stored settings, and its save as a setChannel admin message. Also the key
// generator, the reserved module channel names, the labels of the position precisions and the
// slot a new channel goes to.
//
// Values: "name", "keySize" (-1 the protocol's default key, 0 none, else the key's length in
// bytes), "key" (standard base64 with padding), "role", "positionsEnabled", "preciseLocation",
// "positionPrecision", "uplink", "downlink", and the hidden "_keySize", "_positions" and
// "_precise": what adjust saw last, so that it can tell which value the user changed.
//
// Static operations only; no state. Keys come from the system's secure random source unless a
// test hands in its own bytes.
class KORVANE_APP_EXPORT ChannelEdit {
public:
    // One random byte per call; the secure source when empty.
    using RandomByte = std::function<quint8()>;

    // The largest key generated: the radio's keys are at most 256 bits.
    static constexpr qsizetype maxKeyBytes = 32;
    static constexpr qint64 slotCount = 8;

    // "AQ==": the single key byte 1 that stands for the protocol's default key.
    static QString defaultKeyText();
    // "Ключ не соответствует выбранному размеру".
    static QString keyMismatchText();

    // The settings of a stored row: its settings message when the row has one that decodes,
    // else one made of the row's name and key.
    static meshtastic::ChannelSettings settingsOf(const MeshChannel& row);
    // The form values of a channel. A weak key (none, default or one byte) never shares the
    // exact position, so a stored precision of 32 with such a key reads as 14.
    static QVariantMap read(const meshtastic::ChannelSettings& settings, qint64 role);
    // The values of a new secondary channel with a fresh random 16-byte key.
    static QVariantMap fresh(const RandomByte& random = {});
    static FieldList fields();

    // The form's adjust hook: drops blanks from the name, replaces the key when its size changed,
    // keeps the position switches and the precision consistent, and never lets a weak key share
    // the exact position.
    static void adjust(QVariantMap& values, const RandomByte& random = {});
    // The form's check hook: keyMismatchText() unless keyValid().
    static std::optional<QString> check(const QVariantMap& values);
    // The default key, or a key text that (trimmed) is canonical base64 of exactly "keySize" bytes.
    static bool keyValid(const QVariantMap& values);
    // `count` random bytes (at most maxKeyBytes) as standard base64 with padding.
    static QString generateKey(qsizetype count, const RandomByte& random = {});

    // The channel to send for slot `index`: a copy of `stored` with the edited name, key, MQTT
    // flags and position precision; everything else of `stored` is kept. A role number that is
    // no role is sent as SECONDARY.
    static meshtastic::Channel apply(
        const meshtastic::ChannelSettings& stored, qint64 index, const QVariantMap& values);
    // Writes apply()'s channel with setChannel and, when the radio took it, stores the row. The
    // send's result; SaveError passes through, and then nothing is stored.
    static QCoro::Task<bool> save(AdminSettings settings, AppDatabase& database,
        meshtastic::ChannelSettings stored, qint64 index, QVariantMap values);

    // "Within 5.8 km", "Within 730 m" for the precisions of the table; "32 бит" for others.
    static QString precisionLabel(qint64 bits);
    // The names the radio keeps for module channels ("admin", "gpio", "serial", "mqtt"), in any
    // case.
    static bool isReserved(const QString& name);
    // The warning shown under the form for a reserved name; it does not block saving.
    static QString reservedNote(const QString& name);
    // The lowest slot from 1 to 7 that no enabled row uses; none when all are taken. Slot 0 (the
    // primary channel) is never offered.
    static std::optional<qint64> nextFreeIndex(const QList<MeshChannel>& rows);
};

} // namespace korvane
