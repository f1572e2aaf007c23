#include "ui/kit/network_image_provider.h"

#include "ui/kit/network_image_cache.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickTextureFactory>

#include <memory>

namespace korvane {
namespace {

    // What the loader thread's response and the UI thread's answer share: the response may be
    // gone (cancelled and deleted) before the answer comes.
    struct NetImageShared {
        QMutex mutex;
        QQuickImageResponse* response = nullptr;
        QImage image;
        QString error;
    };

    class NetImageResponse final : public QQuickImageResponse {
    public:
        NetImageResponse()
            : m_shared(std::make_shared<NetImageShared>())
        {
            m_shared->response = this;
        }
        ~NetImageResponse() override
        {
            const QMutexLocker lock(&m_shared->mutex);
            m_shared->response = nullptr;
        }

        std::shared_ptr<NetImageShared> shared() const { return m_shared; }

        QQuickTextureFactory* textureFactory() const override
        {
            const QMutexLocker lock(&m_shared->mutex);
            return QQuickTextureFactory::textureFactoryForImage(m_shared->image);
        }
        QString errorString() const override
        {
            const QMutexLocker lock(&m_shared->mutex);
            return m_shared->error;
        }

    private:
        std::shared_ptr<NetImageShared> m_shared;
    };

    void netImageAnswer(
        const std::shared_ptr<NetImageShared>& shared, const QImage& image, const QString& error)
    {
        const QMutexLocker lock(&shared->mutex);
        shared->image = image;
        shared->error = error;
        // Told on the response's own thread, after the loader has connected to it.
        if (QQuickImageResponse* response = shared->response)
            QMetaObject::invokeMethod(
                response, [response] { Q_EMIT response->finished(); }, Qt::QueuedConnection);
    }

} // namespace

NetworkImageProvider::NetworkImageProvider(NetworkImageCache* cache)
    : m_cache(cache)
{
}

NetworkImageProvider::~NetworkImageProvider() = default;

QQuickImageResponse* NetworkImageProvider::requestImageResponse(
    const QString& id, const QSize& /*requestedSize*/)
{
    auto* response = new NetImageResponse();
    std::shared_ptr<NetImageShared> shared = response->shared();
    QUrl link;
    int width = 0;
    NetworkImageCache* cache = m_cache.data();
    if (!cache || !NetworkImageCache::parseId(id, &link, &width)) {
        netImageAnswer(shared, {}, NetworkImageCache::unavailableText());
        return response;
    }
    const QPointer<NetworkImageCache> target(cache);
    const bool queued = QMetaObject::invokeMethod(
        cache,
        [target, shared, link, width] {
            if (!target) {
                netImageAnswer(shared, {}, NetworkImageCache::unavailableText());
                return;
            }
            target->request(link, width, [shared](const QImage& image, const QString& error) {
                netImageAnswer(shared, image, error);
            });
        },
        Qt::QueuedConnection);
    if (!queued)
        netImageAnswer(shared, {}, NetworkImageCache::unavailableText());
    return response;
}

} // namespace korvane
