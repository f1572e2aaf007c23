#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class ProviderContainer;

// The state of the relay map sheet (RelayMapModel { url }): the mirror's relay page it shows,
// whether the embedded web view can show it (the host's web view service is available and has a
// page component) or the page goes to the browser instead, and the loading flag, true from the
// start until the first page has finished and never true again. Made by QML (the container found
// through the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT RelayMapModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    // The page component of the host's web view; empty when pages go to the browser.
    Q_PROPERTY(QUrl viewComponent READ viewComponent NOTIFY availabilityChanged)
    Q_PROPERTY(bool embedded READ isEmbedded NOTIFY availabilityChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    explicit RelayMapModel(QObject* parent = nullptr);
    explicit RelayMapModel(ProviderContainer& container, QObject* parent = nullptr);
    ~RelayMapModel() override;

    void classBegin() override { }
    void componentComplete() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);
    QUrl viewComponent() const;
    bool isEmbedded() const { return !viewComponent().isEmpty(); }
    bool isLoading() const { return m_loading; }

    // The view finished a page: the loading flag goes for good.
    Q_INVOKABLE void pageFinished();
    // Hands the page to the system's browser; false when it did not take it.
    Q_INVOKABLE bool openInBrowser();

Q_SIGNALS:
    void urlChanged();
    void availabilityChanged();
    void loadingChanged();

private:
    void attach(ProviderContainer& container);

    QPointer<ProviderContainer> m_container;
    QUrl m_url;
    bool m_loading = true;
};

} // namespace korvane
