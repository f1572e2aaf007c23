#pragma once

#include "core/geo/links.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace korvane {

class ProviderContainer;

// Links in message bodies for the bubbles, as the singleton ChatLinks of an engine the container
// is attached to: the text of a body with its links (rich text whose every piece is escaped, so
// a body shows literally whatever it holds), opening a tapped link through the link opener (only
// the address the body's link parses to, and only http or https), the picture links that get
// thumbnails and their image sources. Making it registers the engine's "netimage" image
// provider. Lives on the UI thread, no longer than its container.
class KORVANE_APP_EXPORT ChatLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ChatLinks(ProviderContainer& container, QObject* parent = nullptr);
    ~ChatLinks() override;

    static ChatLinks* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The rich text of `segments` with their links in `color`, underlined; a link's href is
    // "link:<n>", its number among the links. Empty when there is no link: the body is shown
    // as plain text then.
    static QString linkHtml(const QList<LinkSegment>& segments, const QColor& color);
    // The address behind href "link:<n>" of `text`; none for anything else.
    static std::optional<QUrl> linkAddress(const QString& text, const QString& href);

    // linkHtml() of the body's links.
    Q_INVOKABLE QString richText(const QString& body, const QColor& color) const;
    // Opens the link `href` of `body` (from richText()) in the browser; false when it is no
    // link of the body or the opener refused it.
    Q_INVOKABLE bool openLink(const QString& body, const QString& href) const;
    // Opens `link` in the browser (http and https only).
    Q_INVOKABLE bool openAddress(const QString& link) const;
    // Up to three distinct picture links of the body, in text order.
    Q_INVOKABLE QStringList imageLinks(const QString& body) const;
    // The image sources of a picture link: decoded at the thumbnail width, or at its own size.
    Q_INVOKABLE QString thumbSource(const QString& link) const;
    Q_INVOKABLE QString fullSource(const QString& link) const;

private:
    QPointer<ProviderContainer> m_container;
};

} // namespace korvane
