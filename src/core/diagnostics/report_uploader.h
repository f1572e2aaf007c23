#pragma once

#include "core/async/clock.h"
#include "core/diagnostics/report_sections.h"

#include "korvane_app_export.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace korvane {

// Sends diagnostic reports to the report service: one multipart POST of "v1/reports" with the
// API key in "X-Api-Key", the sections as JSON, the user's comment and contact, and the journal
// gzipped as "journal.log.gz". The address and the key are settings of the build; the key is
// sent only in that header, never logged, never in an error text, and never follows a redirect
// (redirects are refused). Keeps one network manager for its whole life. Lives on the UI thread;
// compression runs on a worker thread.
class KORVANE_APP_EXPORT ReportUploader : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds timeLimit { 60000 };
    // The service answers with a small JSON object; more than this is not its answer.
    static constexpr qint64 maxAnswerBytes = 1024LL * 1024;

    // `baseUrl` is the service's base address; a missing final "/" is added so that
    // "v1/reports" lands below it.
    ReportUploader(
        QUrl baseUrl, QString apiKey, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~ReportUploader() override;

    // The uploader for the address and key this build was configured with; none when the build
    // has no report service address.
    static std::unique_ptr<ReportUploader> fromEnvironment(
        Clock& clock = Clock::system(), QObject* parent = nullptr);

    QUrl reportsUrl() const;
    bool hasApiKey() const { return !m_apiKey.isEmpty(); }

    // Sends one report and returns the id the service gave it. Fails with ReportError for the
    // service's refusals (and, sending nothing, when the build has no API key), TimeoutError
    // when the whole exchange takes longer than the time limit, HttpClientError when the
    // connection fails or the answer is not a JSON object.
    QCoro::Task<QString> send(
        QString comment, QString contact, ReportSections sections, QString journal);

private:
    QUrl m_baseUrl;
    QString m_apiKey;
    Clock& m_clock;
    QNetworkAccessManager* m_manager;
};

} // namespace korvane
