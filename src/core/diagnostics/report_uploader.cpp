/*
 * Packs a diagnostic report into a multipart form, posts it and turns the answer into a report id
 * or an exception. The coroutine send first compresses the journal on a worker thread, then builds
 * the form from textPart pieces and the gzip data, and finally passes a successful body to
 * reportId. The uploader may be destroyed while send is suspended, so what is needed later is
 * copied into locals before the first co_await.
 */
#include "core/diagnostics/report_uploader.h"

#include "core/common/gzip.h"
#include "core/common/http_client_error.h"
#include "core/common/http_exchange.h"
#include "core/diagnostics/report_error.h"

#include "core/diagnostics/report_service_settings.h"

#include <QCoroFuture>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QHttpPart textPart(const QByteArray& name, const QByteArray& value)
    {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + name + '"');
        part.setRawHeader("Content-Type", "text/plain; charset=utf-8");
        part.setBody(value);
        return part;
    }

    // Tells two failures apart: a body that is not a JSON object is an HttpClientError, while an
    // object without a non-empty text "id" is a ReportError. A numeric id counts as missing.
    QString reportId(const QByteArray& body)
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw HttpClientError(u"сервер отчётов прислал ответ не в формате JSON"_s);
        const QJsonValue id = document.object().value(u"id");
        if (!id.isString() || id.toString().isEmpty())
            throw ReportError(u"сервер не вернул номер отчёта"_s);
        return id.toString();
    }

} // namespace

ReportUploader::ReportUploader(QUrl baseUrl, QString apiKey, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_apiKey(std::move(apiKey))
    , m_clock(clock)
    , m_manager(new QNetworkAccessManager(this))
{
    // QUrl::resolved replaces whatever follows the last slash of the base path: "/api" would lead
    // to "/v1/reports", while "/api/" leads to "/api/v1/reports".
    if (!m_baseUrl.path().endsWith(u'/'))
        m_baseUrl.setPath(m_baseUrl.path() + u'/');
}

ReportUploader::~ReportUploader() = default;

// Only the address decides whether an uploader exists. With an address but an empty key the object
// is still created, and send then throws before any request.
std::unique_ptr<ReportUploader> ReportUploader::fromEnvironment(Clock& clock, QObject* parent)
{
    const QString url = QString::fromUtf8(build::reportServiceUrl);
    if (url.isEmpty())
        return nullptr;
    return std::make_unique<ReportUploader>(
        QUrl(url), QString::fromUtf8(build::reportApiKey), clock, parent);
}

QUrl ReportUploader::reportsUrl() const { return m_baseUrl.resolved(QUrl(u"v1/reports"_s)); }

QCoro::Task<QString> ReportUploader::send(
    QString comment, QString contact, ReportSections sections, QString journal)
{
    if (m_apiKey.isEmpty())
        throw ReportError(u"в этой сборке не задан ключ сервера отчётов, отчёт не отправлен"_s);

    QNetworkRequest request(reportsUrl());
    request.setRawHeader("X-Api-Key", m_apiKey.toUtf8());
    // The key must not travel to whatever address a redirect names.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // From here on the coroutine uses locals and its by-value parameters, not members, because the
    // uploader can be gone when it resumes. The Clock itself has to outlive the exchange.
    Clock& clock = m_clock;
    // The manager is a child of the uploader and dies with it; the QPointer then turns null, which
    // is checked after the compression.
    QPointer<QNetworkAccessManager> manager = m_manager;

    // A journal of a few MiB takes tens of milliseconds to compress: not on the UI thread. The
    // future is named because g++ 12 destroys a capturing lambda twice when it is a temporary
    // inside a co_await expression.
    const QString text = std::move(journal);
    // The lambda captures its own copy of the text and touches nothing of the uploader, so it can
    // finish on the worker thread even after the uploader is destroyed.
    QFuture<QByteArray> compressing = QtConcurrent::run([text] {
        try {
            return gzipCompress(text.toUtf8(), 6);
        } catch (const Error&) {
            return QByteArray(); // a gzip file is never empty, so this marks the failure
        }
    });
    const QByteArray log = co_await compressing;
    if (log.isEmpty())
        throw ReportError(u"не удалось сжать журнал"_s);
    // Posting through a destroyed manager would be a dangling access, so the send ends here
    // instead.
    if (!manager)
        throw HttpClientError(u"запрос прерван"_s);

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(textPart("info", reportSectionsJson(sections)));
    form->append(textPart("comment", comment.toUtf8()));
    form->append(textPart("contact", contact.toUtf8()));
    QHttpPart file;
    file.setRawHeader("Content-Disposition", R"(form-data; name="log"; filename="journal.log.gz")");
    file.setRawHeader("Content-Type", "application/octet-stream");
    file.setBody(log);
    form->append(file);

    QNetworkReply* reply = manager->post(request, form);
    // The network manager reads the form while it uploads, so the form must live as long as the
    // reply; as its child it is deleted along with it.
    form->setParent(reply);
    const HttpResponse response = co_await runHttpExchange(reply, clock, timeLimit, maxAnswerBytes,
        u"сервер отчётов не ответил за %1 с"_s.arg(timeLimit.count() / 1000));

    // Redirects are not followed, so a 3xx answer also falls through to the last throw, with its
    // status number in the message.
    if (response.status == 200 || response.status == 201)
        co_return reportId(response.body);
    if (response.status == 429)
        throw ReportError(u"слишком много отчётов, попробуйте позже"_s);
    throw ReportError(u"сервер ответил "_s + QString::number(response.status));
}

} // namespace korvane
