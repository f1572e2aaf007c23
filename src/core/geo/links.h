#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Links in message bodies: cutting a body into plain text and link segments for the chat bubbles,
// and recognising links to an image on one of the two image hosts, so that the chat can show
// thumbnails and the image viewer can find an upload of the user's own. Pure functions, safe on
// any thread.
namespace korvane {

// One piece of a message body: plain text (no address) or a link, whose text is exactly as written.
struct LinkSegment {
    std::optional<QUrl> address;
    QString text;

    bool isLink() const { return address.has_value(); }
    friend bool operator==(const LinkSegment&, const LinkSegment&) = default;
};

// Host names (lower case) of the image-hosting service that uploads go to, whose image links are
// a 7-character id, and of the project's own image host, whose links name an image file. An
// empty name matches nothing.
struct ImageHosts {
    QString serviceHost;
    QString projectHost;

    // The hosts this build was configured with.
    KORVANE_APP_EXPORT static const ImageHosts& configured();
};

// The body as segments in text order; an empty body gives none. Linear in the body's length.
KORVANE_APP_EXPORT QList<LinkSegment> splitLinks(const QString& text);
// The https form of an address that shows an image on one of the hosts; none otherwise.
KORVANE_APP_EXPORT std::optional<QUrl> imagePreview(
    const QUrl& address, const ImageHosts& hosts = ImageHosts::configured());
// Up to three distinct image addresses of a body, in text order.
KORVANE_APP_EXPORT QList<QUrl> imagePreviews(
    const QString& text, const ImageHosts& hosts = ImageHosts::configured());
// The 7-character id of an image on the image-hosting service; none for any other address.
KORVANE_APP_EXPORT std::optional<QString> vokImageId(
    const QUrl& address, const ImageHosts& hosts = ImageHosts::configured());

} // namespace korvane
