#pragma once

#include "app/provider.h"
#include "core/diagnostics/diagnostic_report.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class ProviderContainer;
class ReportUploader;

enum class ReportStage { collecting, ready, sending, sent, failed };

// One visit of the report screen: collects a diagnostic report, then sends it with the user's
// comment and contact. collecting → ready or failed (final: nothing to send); ready → sending →
// sent (final) or failed; a failed send keeps the report and may be sent again. Failures never
// escape: they become error() and the stage failed. Dropping the flow while it works is safe:
// the work ends quietly. A change notifier (changed() on every stage change); UI thread.
class KORVANE_APP_EXPORT ReportFlow : public QObject {
    Q_OBJECT

public:
    using Collector = std::function<QCoro::Task<DiagnosticReport>()>;

    // `uploader` may be null (this build names no report service).
    ReportFlow(
        Collector collector, std::shared_ptr<ReportUploader> uploader, QObject* parent = nullptr);
    ~ReportFlow() override;

    ReportStage stage() const { return m_stage; }
    const std::optional<DiagnosticReport>& report() const { return m_report; }
    const std::optional<QString>& sentId() const { return m_sentId; }
    // The text of the last failure.
    const std::optional<QString>& error() const { return m_error; }
    bool hasUploader() const { return m_uploader != nullptr; }
    // What the report screen offers: an uploader, a report, and the stage ready or failed.
    bool canSend() const;

    // Collects the report; the provider starts it.
    QCoro::Task<void> collect();
    // Sends the collected report with the comment and contact, trimmed; does nothing without a
    // report or an uploader.
    QCoro::Task<void> send(QString comment, QString contact);

Q_SIGNALS:
    void changed();

private:
    void setStage(ReportStage stage);

    Collector m_collector;
    std::shared_ptr<ReportUploader> m_uploader;
    ReportStage m_stage = ReportStage::collecting;
    std::optional<DiagnosticReport> m_report;
    std::optional<QString> m_sentId;
    std::optional<QString> m_error;
};

// Reads, at one moment, what a report says of the application, the machine, the radio link and
// the own node, and the tail of the journal file. Of the cached configuration only the LoRa and
// device sections are read. Any failure of a source fails the whole collection.
KORVANE_APP_EXPORT QCoro::Task<DiagnosticReport> collectReport(ProviderContainer& container);

// The report service's client; null when this build names no report service. Made once.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<ReportUploader>> reportUploaderProvider;
// A new flow over collectReport, already collecting; disposed as soon as no screen watches it,
// so every visit collects afresh.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<ReportFlow>> reportFlowProvider;

} // namespace korvane
