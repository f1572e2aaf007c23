/*
 * Turns the stored mirror settings into the URLs the client uses. The address is kept as typed and
 * checked only when a URL is asked for. active, webSocketUrl and relayMapUrl go through baseUrl to
 * normalizeMirrorUrl, so they agree on what a usable address is.
 */
#include "mirror/mirror_config.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString MirrorConfig::enabledKey() { return u"mirror.enabled"_s; }

QString MirrorConfig::addressKey() { return u"mirror.address"_s; }

MirrorConfig MirrorConfig::fromSettings(const QMap<QString, QString>& settings)
{
    return MirrorConfig { settings.value(enabledKey()) == u"true", settings.value(addressKey()) };
}

std::optional<QUrl> MirrorConfig::baseUrl() const { return normalizeMirrorUrl(address); }

bool MirrorConfig::active() const { return enabled && baseUrl().has_value(); }

// Does not look at enabled, unlike relayMapUrl: a switched-off mirror with a usable address still
// yields a feed URL.
std::optional<QUrl> MirrorConfig::webSocketUrl() const
{
    std::optional<QUrl> url = baseUrl();
    if (!url)
        return std::nullopt;
    url->setScheme(url->scheme() == u"http" ? u"ws"_s : u"wss"_s);
    url->setPath(u"/ws"_s);
    url->setQuery(u"history=1"_s);
    return url;
}

std::optional<QUrl> normalizeMirrorUrl(QStringView address)
{
    QString text = address.trimmed().toString();
    if (text.isEmpty())
        return std::nullopt;
    // Must come before parsing, or "host:8080" would be read as the scheme "host".
    if (!text.contains(u"://"))
        text.prepend(u"https://"_s);
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return std::nullopt;
    if (parsed.host().isEmpty())
        return std::nullopt;
    // Built afresh, so only the parts copied here survive. With no written port, port() is -1,
    // which setPort takes as none.
    QUrl base;
    base.setScheme(scheme);
    base.setHost(parsed.host());
    base.setPort(parsed.port());
    return base;
}

std::optional<QUrl> relayMapUrl(const MirrorConfig& config, qint64 messageId)
{
    if (!config.enabled)
        return std::nullopt;
    std::optional<QUrl> url = config.baseUrl();
    if (!url)
        return std::nullopt;
    url->setPath(u"/relay/"_s + QString::number(messageId));
    return url;
}

} // namespace korvane
