#include "features/chat/chat_links.h"

#include "app/core_providers.h"
#include "app/network_image_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/platform/link_opener.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/network_image_provider.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr QStringView chatLinkHrefPrefix = u"link:";

} // namespace

ChatLinks::ChatLinks(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(&container)
{
}

ChatLinks::~ChatLinks() = default;

ChatLinks* ChatLinks::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    ProviderContainer* container = ProviderContainer::attachedTo(qmlEngine);
    if (!container)
        return nullptr;
    if (!qmlEngine->imageProvider(u"netimage"_s)) {
        const std::shared_ptr<NetworkImageCache> cache = container->read(networkImageCacheProvider);
        qmlEngine->addImageProvider(u"netimage"_s, new NetworkImageProvider(cache.get()));
    }
    return new ChatLinks(*container);
}

QString ChatLinks::linkHtml(const QList<LinkSegment>& segments, const QColor& color)
{
    const bool anyLink = std::any_of(
        segments.cbegin(), segments.cend(), [](const LinkSegment& s) { return s.isLink(); });
    if (!anyLink)
        return {};
    const QString colorName = color.name(QColor::HexRgb);
    QString html;
    html.reserve(64 + segments.size() * 96);
    html += u"<span style=\"white-space: pre-wrap\">"_s;
    int linkNumber = 0;
    for (const LinkSegment& segment : segments) {
        if (!segment.isLink()) {
            html += segment.text.toHtmlEscaped();
            continue;
        }
        html += u"<a href=\""_s;
        html += chatLinkHrefPrefix;
        html += QString::number(linkNumber++);
        html += u"\" style=\"color: "_s;
        html += colorName;
        html += u"; text-decoration: underline\">"_s;
        html += segment.text.toHtmlEscaped();
        html += u"</a>"_s;
    }
    html += u"</span>"_s;
    return html;
}

std::optional<QUrl> ChatLinks::linkAddress(const QString& text, const QString& href)
{
    if (!href.startsWith(chatLinkHrefPrefix))
        return std::nullopt;
    bool ok = false;
    const int wanted = QStringView(href).mid(chatLinkHrefPrefix.size()).toInt(&ok);
    if (!ok || wanted < 0)
        return std::nullopt;
    int linkNumber = 0;
    for (const LinkSegment& segment : splitLinks(text)) {
        if (!segment.isLink())
            continue;
        if (linkNumber++ == wanted)
            return segment.address;
    }
    return std::nullopt;
}

QString ChatLinks::richText(const QString& body, const QColor& color) const
{
    return linkHtml(splitLinks(body), color);
}

bool ChatLinks::openLink(const QString& body, const QString& href) const
{
    const std::optional<QUrl> address = linkAddress(body, href);
    if (!address || !m_container || m_container->isDisposed())
        return false;
    LinkOpener* opener = m_container->read(platformServicesProvider)->linkOpener();
    return opener && opener->open(*address);
}

bool ChatLinks::openAddress(const QString& link) const
{
    if (!m_container || m_container->isDisposed())
        return false;
    LinkOpener* opener = m_container->read(platformServicesProvider)->linkOpener();
    return opener && opener->open(QUrl(link, QUrl::StrictMode));
}

QStringList ChatLinks::imageLinks(const QString& body) const
{
    if (!m_container || m_container->isDisposed())
        return {};
    QStringList links;
    for (const QUrl& link : imagePreviews(body, m_container->read(imageHostsProvider)))
        links.append(link.toString(QUrl::FullyEncoded));
    return links;
}

QString ChatLinks::thumbSource(const QString& link) const
{
    return NetworkImageCache::sourceFor(QUrl(link, QUrl::StrictMode), NetworkImageCache::thumbWidth);
}

QString ChatLinks::fullSource(const QString& link) const
{
    return NetworkImageCache::sourceFor(QUrl(link, QUrl::StrictMode), 0);
}

} // namespace korvane
