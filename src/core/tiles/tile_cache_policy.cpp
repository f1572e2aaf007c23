#include "core/tiles/tile_cache_policy.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The lifetime of a tile whose response names none: the public tile servers ask that their
    // tiles be kept at least a week when they do not say otherwise.
    constexpr qint64 unnamedLifetimeSeconds = qint64 { 7 } * 24 * 3600;

    QByteArray header(const TileCachePolicy::Headers& headers, const QByteArray& name)
    {
        QByteArray value;
        for (const auto& [key, text] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                value = value.isEmpty() ? text.trimmed() : value + ", " + text.trimmed();
        }
        return value;
    }

    std::optional<qint64> seconds(QByteArrayView text)
    {
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        if (!ok || value < 0)
            return std::nullopt;
        return value;
    }

} // namespace

QDateTime parseHttpDate(const QByteArray& text)
{
    static const QRegularExpression form(
        uR"(^[A-Z][a-z]{2}, (\d{2}) ([A-Z][a-z]{2}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$)"_s);
    static const QStringList months = { u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
        u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s };
    const auto match = form.match(QString::fromLatin1(text.trimmed()));
    if (!match.hasMatch())
        return {};
    const qsizetype month = months.indexOf(match.captured(2));
    const QDate date(
        match.captured(3).toInt(), static_cast<int>(month) + 1, match.captured(1).toInt());
    const QTime time(
        match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (month < 0 || !date.isValid() || !time.isValid())
        return {};
    return { date, time, Qt::UTC };
}

TileCachePolicy TileCachePolicy::fromHeaders(const Headers& headers, const QDateTime& now)
{
    TileCachePolicy policy;
    policy.etag = header(headers, "etag");
    policy.lastModified = header(headers, "last-modified");

    const QByteArray cacheControl = header(headers, "cache-control");
    bool noCache = false;
    std::optional<qint64> maxAge;
    for (const QByteArray& part : cacheControl.split(',')) {
        const QByteArray directive = part.trimmed().toLower();
        if (directive == "no-store")
            policy.storable = false;
        else if (directive == "no-cache" || directive.startsWith("no-cache="))
            noCache = true;
        else if (directive.startsWith("max-age="))
            maxAge = seconds(QByteArrayView(directive).sliced(8)).value_or(0); // unreadable: stale
    }
    if (cacheControl.isEmpty() && header(headers, "pragma").toLower().contains("no-cache"))
        noCache = true;
    if (noCache || !policy.storable)
        return policy;

    const QDateTime date = parseHttpDate(header(headers, "date"));
    const QDateTime serverNow = date.isValid() ? date : now;
    qint64 lifetime = 0;
    if (maxAge) {
        lifetime = *maxAge;
    } else if (const QByteArray expires = header(headers, "expires"); !expires.isEmpty()) {
        // An unreadable Expires, such as "0", means already expired.
        const QDateTime until = parseHttpDate(expires);
        lifetime = until.isValid() ? std::max<qint64>(0, serverNow.secsTo(until)) : 0;
    } else {
        lifetime = unnamedLifetimeSeconds;
    }
    const qint64 age = seconds(header(headers, "age")).value_or(0);
    if (lifetime > age)
        policy.freshUntil = now.addSecs(lifetime - age);
    return policy;
}

TileCachePolicy TileCachePolicy::revalidated(const Headers& headers, const QDateTime& now) const
{
    TileCachePolicy policy = fromHeaders(headers, now);
    if (policy.etag.isEmpty())
        policy.etag = etag;
    if (policy.lastModified.isEmpty())
        policy.lastModified = lastModified;
    return policy;
}

} // namespace korvane
