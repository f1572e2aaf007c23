/*
 * Asks a release API for the newest release with a single GET and turns the JSON answer into an
 * AppRelease. The request URL comes from the configured base, the exchange runs under a time limit
 * and a size limit, and a 200 body goes through readRelease(), which checks encoding, JSON shape
 * and field types in that order. Two outcomes are kept apart: an empty result means there is
 * nothing to offer, an exception means the answer could not be had or understood.
 */
#include "core/update/release_lookup.h"

#include "core/common/http_client_error.h"
#include "core/common/http_exchange.h"
#include "core/update/version.h"

#include "core/update/release_feed_settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    HttpClientError unreadable(const QString& what)
    {
        return HttpClientError(u"ответ GitHub не разобран: "_s + what);
    }

    // A text field that may be absent (or null); anything else but a string fails the lookup.
    QString optionalText(const QJsonObject& object, QStringView key)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return {};
        if (!value.isString())
            throw unreadable(u"поле «%1» не текст"_s.arg(key));
        return value.toString();
    }

    // Only web pages may be opened from what the network says; "file:", "javascript:" and the
    // like leave the release without a page.
    QUrl webPage(const QString& text)
    {
        QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return {};
        if (url.scheme() != u"https"_s && url.scheme() != u"http"_s)
            return {};
        return url;
    }

    std::optional<AppRelease> readRelease(const QByteArray& body)
    {
        // Stateless makes a character cut off at the end of the body count as an error instead of
        // being kept for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(body);
        if (decoder.hasError())
            throw unreadable(u"текст не в кодировке UTF-8"_s);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw unreadable(u"это не JSON"_s);
        if (!document.isObject())
            throw unreadable(u"ожидался JSON-объект"_s);
        const QJsonObject object = document.object();

        // A missing or null tag gives an empty string, which is no version, so the result is none
        // rather than an error. This test comes before the page is looked at: a tag such as
        // "nightly" ends here even when html_url is missing.
        const QString tagName = optionalText(object, u"tag_name");
        if (!parseVersion(tagName))
            return std::nullopt;
        AppRelease release;
        // Only the "v" goes; a suffix stays, so "v1.4.2-beta" becomes "1.4.2-beta".
        release.tag = tagName.startsWith(u'v') ? tagName.mid(1) : tagName;
        optionalText(object, u"name"); // unused, but a wrong type still means a broken answer
        const QJsonValue page = object.value(u"html_url");
        if (!page.isString())
            throw unreadable(u"поле «html_url» не текст"_s);
        // Unlike the optional fields, html_url has to be a string, but one that webPage() refuses
        // just leaves an empty URL.
        release.pageUrl = webPage(page.toString());
        release.body = optionalText(object, u"body");
        return release;
    }

} // namespace

ReleaseLookup::ReleaseLookup(QUrl apiBase, Clock& clock, std::chrono::milliseconds limit)
    : m_apiBase(std::move(apiBase))
    , m_clock(clock)
    , m_limit(limit)
{
}

QUrl ReleaseLookup::defaultApiBase() { return { QString::fromUtf8(build::releaseApiUrl) }; }

QUrl ReleaseLookup::latestReleaseUrl() const
{
    QUrl url = m_apiBase;
    QString path = url.path();
    // The release path brings its own leading slash: a base path "/api/" is cut to "/api" so that
    // the joined path has no "//".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + latestReleasePath.toString());
    return url;
}

QCoro::Task<std::optional<AppRelease>> ReleaseLookup::fetchLatestRelease() const
{
    QNetworkRequest request(latestReleaseUrl());
    request.setRawHeader("Accept", "application/vnd.github+json");
    // Locals, because `this` may be gone once the coroutine has suspended; nothing after the
    // co_await may touch a member.
    Clock& clock = m_clock;
    const std::chrono::milliseconds limit = m_limit;

    // Lives in the coroutine frame, so the manager outlasts the await and the reply it owns.
    const auto manager = std::make_unique<QNetworkAccessManager>();
    const HttpResponse response = co_await runHttpExchange(manager->get(request), clock, limit,
        maxAnswerBytes, u"GitHub не ответил за %1 с"_s.arg(double(limit.count()) / 1000));
    if (response.status == 404)
        co_return std::nullopt;
    if (response.status != 200)
        throw HttpClientError(
            u"GitHub ответил "_s + QString::number(response.status), response.status);
    co_return readRelease(response.body);
}

} // namespace korvane
