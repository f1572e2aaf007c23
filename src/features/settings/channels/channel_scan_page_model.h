#pragma once

#include "app/app_router.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class ProviderContainer;
class QrScanner;

// The view model of the scan page, pushed by the import page for a result: it runs the
// platform's QR scanner while it lives and closes the page with the raw text of the first code
// that is a channel link, once; codes without text or that are no channel link are passed over.
// When the camera cannot start it holds the text the page shows instead.
//
// Made by QML (the container is found through the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT ChannelScanPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Where the page closes with its text: the router and the page's key.
    Q_PROPERTY(korvane::AppRouter* router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(int pageKey READ pageKey WRITE setPageKey NOTIFY routerChanged)
    // The item showing the camera's picture.
    Q_PROPERTY(QObject* videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)
    // "Камера недоступна: " and the scanner's error code; empty while the camera works.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool done READ isDone NOTIFY doneChanged)

public:
    explicit ChannelScanPageModel(QObject* parent = nullptr);
    explicit ChannelScanPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~ChannelScanPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    AppRouter* router() const { return m_router; }
    void setRouter(AppRouter* router);
    int pageKey() const { return m_pageKey; }
    void setPageKey(int pageKey);
    QObject* videoOutput() const { return m_videoOutput; }
    void setVideoOutput(QObject* output);
    QString error() const { return m_error; }
    bool isDone() const { return m_done; }

    // One detection: the raw texts of the codes in one frame.
    void detect(const QStringList& rawTexts);

Q_SIGNALS:
    void routerChanged();
    void videoOutputChanged();
    void errorChanged();
    void doneChanged();
    // The page closes with `text`.
    void scanned(const QString& text);

private:
    void attach(ProviderContainer& container);
    void fail(const QString& errorCode);

    QPointer<ProviderContainer> m_container;
    QPointer<QrScanner> m_scanner;
    QPointer<AppRouter> m_router;
    QPointer<QObject> m_videoOutput;
    int m_pageKey = 0;
    QString m_error;
    bool m_done = false;
};

} // namespace korvane
