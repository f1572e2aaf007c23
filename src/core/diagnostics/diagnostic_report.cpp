/*
 * Builds the sections of a diagnostic report and renders them as a text preview. The section
 * functions turn package, system, session and node facts into name and value pairs, with a null
 * QVariant for a fact that is missing. The preview leaves those out and swaps the names for
 * Russian labels; the sections themselves keep the plain names. The log is stored as given: the
 * constructor does not shorten it, so a caller that needs the size limit applies tail() first.
 */
#include "core/diagnostics/diagnostic_report.h"

#include "core/diagnostics/device_model.h"
#include "core/platform/package_info.h"
#include "core/proto/mesh.h"
#include "core/radio/radio_session.h"
#include "core/radio/radio_state.h"
#include "core/radio/radio_target.h"

#include "meshtastic/mesh.pb.h"

#include <QHash>
#include <QStringDecoder>

#include <climits>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A missing value becomes an invalid QVariant, the one case the preview skips. An empty string
    // is still a value to isNull() in Qt 6 and would be printed.
    QVariant optionalValue(const std::optional<QString>& value)
    {
        return value ? QVariant(*value) : QVariant();
    }

    QVariant optionalValue(const std::optional<qint64>& value)
    {
        return value ? QVariant(*value) : QVariant();
    }

    QString valueText(const QVariant& value)
    {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? u"true"_s : u"false"_s;
        return value.toString();
    }

} // namespace

DiagnosticReport::DiagnosticReport(ReportSections sections, QString log)
    : m_sections(std::move(sections))
    , m_log(std::move(log))
{
}

QString DiagnosticReport::label(const QString& name)
{
    // One flat table serves section names and keys alike, so a key used in two sections, such as
    // "name", has the same label in both.
    static const QHash<QString, QString> labels {
        { u"app"_s, u"Приложение"_s },
        { u"system"_s, u"Система"_s },
        { u"radio"_s, u"Соединение"_s },
        { u"node"_s, u"Своя нода"_s },
        { u"name"_s, u"Название"_s },
        { u"version"_s, u"Версия"_s },
        { u"build"_s, u"Сборка"_s },
        { u"platform"_s, u"Платформа"_s },
        { u"osVersion"_s, u"Версия ОС"_s },
        { u"device"_s, u"Устройство"_s },
        { u"locale"_s, u"Язык"_s },
        { u"utcOffset"_s, u"Часовой пояс"_s },
        { u"state"_s, u"Состояние"_s },
        { u"target"_s, u"Подключение"_s },
        { u"attempts"_s, u"Попыток"_s },
        { u"disconnects"_s, u"Разрывов"_s },
        { u"connectedSince"_s, u"Подключено с"_s },
        { u"mirror"_s, u"Зеркало"_s },
        { u"id"_s, u"ID"_s },
        { u"hwModel"_s, u"Модель"_s },
        { u"firmware"_s, u"Прошивка"_s },
        { u"role"_s, u"Роль"_s },
        { u"region"_s, u"Регион"_s },
        { u"modemPreset"_s, u"Пресет"_s },
        { u"rebootCount"_s, u"Перезагрузок"_s },
        { u"nodesKnown"_s, u"Нод в базе"_s },
        { u"nodesOnRadio"_s, u"Нод в эфире"_s },
        { u"channels"_s, u"Каналов"_s },
    };
    // The second argument is the fallback, so a key added to a section without an entry above
    // still appears, under its own name.
    return labels.value(name, name);
}

QString DiagnosticReport::describe() const
{
    QString text;
    for (const auto& [name, section] : m_sections) {
        // The label is written before the values are looked at, so a section with nothing but null
        // values still shows its heading.
        text += label(name) + u'\n';
        for (const auto& [key, value] : section) {
            if (!value.isNull())
                text += u"  "_s + label(key) + u": "_s + valueText(value) + u'\n';
        }
    }
    // Only the end: a value's own leading blanks stay.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

// Text after the last line feed is not counted: "a\nb" gives 1.
qsizetype DiagnosticReport::logLines() const { return m_log.count(u'\n'); }

// Measures and cuts in UTF-8 bytes, then decodes the kept end again. A UTF-16 unit needs at most 3
// bytes (a surrogate pair takes 4 for its two), so a text of up to 699050 units is returned
// without being encoded.
QString DiagnosticReport::tail(const QString& text)
{
    // Fewer UTF-16 units than a third of the limit cannot reach it in UTF-8.
    if (text.size() * 3 <= maxLogBytes)
        return text;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxLogBytes)
        return text;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The cut can fall inside a character, whose remaining bytes decode to replacement characters;
    // they go with the partial line if a line feed follows.
    QString cut = decoder.decode(QByteArrayView(utf8).last(maxLogBytes));
    const qsizetype lineEnd = cut.indexOf(u'\n');
    if (lineEnd >= 0)
        cut.remove(0, lineEnd + 1);
    return cut;
}

QString utcOffset(std::chrono::seconds offset)
{
    const qint64 total = offset.count();
    // The sign is written separately, so the hours and minutes come from the magnitude: -12600
    // seconds are 210 minutes, 3 hours and 30 over, giving "UTC-3:30". Dividing the signed total
    // would put a minus on the minutes as well. Seconds short of a full minute are dropped.
    const qint64 minutes = std::llabs(total) / 60;
    QString text = u"UTC"_s + (total < 0 ? u'-' : u'+') + QString::number(minutes / 60);
    // Padding keeps the minutes at two digits: 5 left over is written ":05".
    if (minutes % 60 != 0)
        text += u':' + QString::number(minutes % 60).rightJustified(2, u'0');
    return text;
}

ReportSection appSection(const PackageInfo& info)
{
    return {
        { u"name"_s, info.appName },
        { u"version"_s, info.version },
        { u"build"_s, info.buildNumber },
    };
}

ReportSection systemSection(const QString& osVersion, const std::optional<QString>& device,
    const QString& locale, std::chrono::seconds offset)
{
    return {
        { u"platform"_s, reportPlatformName() },
        { u"osVersion"_s, osVersion },
        { u"device"_s, optionalValue(device) },
        { u"locale"_s, locale },
        { u"utcOffset"_s, utcOffset(offset) },
    };
}

ReportSection radioSection(const RadioSession& session, bool mirror)
{
    // This time is written in local time with no zone mark, so it has to be read together with the
    // "utcOffset" key of the system section.
    const auto& since = session.connectedSince();
    return {
        { u"state"_s, radioStateName(session.state()) },
        { u"target"_s, session.target() ? QVariant(session.target()->title()) : QVariant() },
        { u"attempts"_s, session.attempts() },
        { u"disconnects"_s, session.disconnects() },
        { u"connectedSince"_s,
            since ? QVariant(since->toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s))
                  : QVariant() },
        { u"mirror"_s, mirror },
    };
}

ReportSection nodeInfoSection(const NodeReportFacts& facts)
{
    using meshtastic::Config_DeviceConfig_Role;
    using meshtastic::Config_LoRaConfig;
    // The range test must come before the cast to int: 4294967305 would otherwise narrow to 9 and
    // be reported under the name of model 9. A number the enumeration does not know is written in
    // decimal, so the report still shows which value the radio gave.
    const auto hwModel = [&]() -> QVariant {
        if (!facts.hwModel)
            return {};
        const qint64 number = *facts.hwModel;
        if (number >= 0 && number <= INT_MAX && meshtastic::HardwareModel_IsValid(int(number)))
            return QString::fromStdString(
                meshtastic::HardwareModel_Name(meshtastic::HardwareModel(number)));
        return QString::number(number);
    }();
    // Follows the same order as the hardware model: range, then validity, then name, with the
    // decimal number as the fallback.
    const auto role = [&]() -> QVariant {
        if (!facts.role)
            return {};
        const qint64 number = *facts.role;
        if (number >= 0 && number <= INT_MAX
            && meshtastic::Config_DeviceConfig_Role_IsValid(int(number)))
            return QString::fromStdString(
                meshtastic::Config_DeviceConfig_Role_Name(Config_DeviceConfig_Role(number)));
        return QString::number(number);
    }();
    QVariant region;
    QVariant preset;
    // Without cached LoRa settings both values stay null and the preview omits them. With
    // use_preset off, the preset key carries the raw settings instead of a name, for example
    // "custom (bw 250, sf 11, cr 5)".
    if (const auto& lora = facts.lora) {
        region = QString::fromStdString(Config_LoRaConfig::RegionCode_Name(lora->region()));
        preset = lora->use_preset()
            ? QVariant(
                QString::fromStdString(Config_LoRaConfig::ModemPreset_Name(lora->modem_preset())))
            : QVariant(u"custom (bw %1, sf %2, cr %3)"_s.arg(lora->bandwidth())
                           .arg(lora->spread_factor())
                           .arg(lora->coding_rate()));
    }
    // An empty firmware text is turned into a missing one here, because optionalValue() would pass
    // it on as a value and the preview would show a label with nothing after it.
    const std::optional<QString> firmware
        = facts.firmware && !facts.firmware->isEmpty() ? facts.firmware : std::nullopt;
    // The last three counts are plain numbers, so a zero is still a value and gets its line,
    // unlike the optional facts above them.
    return {
        { u"id"_s, facts.num ? QVariant(proto::nodeIdString(*facts.num)) : QVariant() },
        { u"hwModel"_s, hwModel },
        { u"firmware"_s, optionalValue(firmware) },
        { u"role"_s, role },
        { u"region"_s, region },
        { u"modemPreset"_s, preset },
        { u"rebootCount"_s, optionalValue(facts.rebootCount) },
        { u"nodesKnown"_s, facts.nodesKnown },
        { u"nodesOnRadio"_s, facts.nodesOnRadio },
        { u"channels"_s, facts.channels },
    };
}

} // namespace korvane
