#pragma once

#include "korvane_app_export.h"

#include <QPointer>
#include <QQuickAsyncImageProvider>

namespace korvane {

class NetworkImageCache;

// The "netimage" image provider of the QML engine: hands the Image items' requests
// ("image://netimage/<width>/<link>") to the network image cache on the UI thread and answers
// the loader thread when the picture or its failure is there. Images using it set `cache:
// false`, so that an entry evicted from the cache is really fetched again. Owned by the engine;
// the cache is watched, not owned, and a request after it is gone fails.
class KORVANE_APP_EXPORT NetworkImageProvider : public QQuickAsyncImageProvider {
public:
    explicit NetworkImageProvider(NetworkImageCache* cache);
    ~NetworkImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    QPointer<NetworkImageCache> m_cache;
};

} // namespace korvane
