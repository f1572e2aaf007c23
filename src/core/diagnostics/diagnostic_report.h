#pragma once

#include "core/diagnostics/report_sections.h"

#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace korvane {

class RadioSession;
struct PackageInfo;

// One diagnostic report as it is shown and sent: the facts in named sections ("app", "system",
// "radio", "node", each with its keys in a fixed order) and the tail of the journal. An
// immutable value; the functions below build its sections from what the collector read.
class KORVANE_APP_EXPORT DiagnosticReport {
public:
    // The most of the journal a report carries, in UTF-8 bytes.
    static constexpr qsizetype maxLogBytes = 2097152;

    DiagnosticReport() = default;
    DiagnosticReport(ReportSections sections, QString log);

    const ReportSections& sections() const { return m_sections; }
    const QString& log() const { return m_log; }

    // The preview: each section's Russian label, then "  label: value" for every key that has a
    // value, one per line, without trailing white space.
    QString describe() const;
    // Line feeds in the log.
    qsizetype logLines() const;

    // The journal as a report carries it: unchanged up to maxLogBytes of UTF-8, otherwise the
    // last maxLogBytes from their first whole line on (a character cut at the start is replaced,
    // and without a line feed the cut text is kept).
    static QString tail(const QString& text);

    // The preview's Russian label of a section or key; the name itself when it has none.
    static QString label(const QString& name);

    friend bool operator==(const DiagnosticReport&, const DiagnosticReport&) = default;

private:
    ReportSections m_sections;
    QString m_log;
};

// "UTC", the sign ("+" for zero), the whole hours and, only when there are minutes beyond them,
// ":" and two digits of minutes: "UTC+3", "UTC-3:30", "UTC+0".
KORVANE_APP_EXPORT QString utcOffset(std::chrono::seconds offset);

// The "app" section: name, version and build number.
KORVANE_APP_EXPORT ReportSection appSection(const PackageInfo& info);

// The "system" section: this platform's name, the OS version, the machine model (none when it
// cannot be read), the locale as a language tag and utcOffset of the local offset.
KORVANE_APP_EXPORT ReportSection systemSection(const QString& osVersion,
    const std::optional<QString>& device, const QString& locale, std::chrono::seconds offset);

// The "radio" section from the session as it is now; `mirror` tells whether the mirror is on
// with a usable address.
KORVANE_APP_EXPORT ReportSection radioSection(const RadioSession& session, bool mirror);

// What the "node" section is made of; every fact but the three counts may be missing.
struct KORVANE_APP_EXPORT NodeReportFacts {
    qint64 channels = 0;
    std::optional<QString> firmware;
    std::optional<qint64> hwModel;
    // The cached LoRa section of the radio's configuration.
    std::optional<meshtastic::Config_LoRaConfig> lora;
    std::optional<quint32> num;
    qint64 nodesKnown = 0;
    qint64 nodesOnRadio = 0;
    std::optional<qint64> rebootCount;
    std::optional<qint64> role;
};

// The "node" section: id, hardware model, firmware (none when empty), role, region, modem
// preset, reboot count and the three counts. Enumerations go by their protocol names, numbers
// without one in decimal.
KORVANE_APP_EXPORT ReportSection nodeInfoSection(const NodeReportFacts& facts);

} // namespace korvane
