#include "features/chat/image_viewer_model.h"

#include "app/core_providers.h"
#include "app/image_uploads.h"
#include "app/network_image_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "core/geo/links.h"
#include "core/platform/link_opener.h"
#include "ui/kit/network_image_cache.h"
#include "ui/kit/toasts.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

ImageViewerModel::ImageViewerModel(QObject* parent)
    : QObject(parent)
{
}

ImageViewerModel::ImageViewerModel(ProviderContainer& container, const QString& link, QObject* parent)
    : QObject(parent)
    , m_link(link)
{
    attach(container);
}

ImageViewerModel::~ImageViewerModel() = default;

void ImageViewerModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ImageViewerModel::setLink(const QString& link)
{
    // The viewer shows one picture for its whole life.
    if (link == m_link || m_lookupStarted)
        return;
    m_link = link;
    Q_EMIT linkChanged();
}

void ImageViewerModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_imageId = vokImageId(QUrl(m_link, QUrl::StrictMode), container.read(imageHostsProvider));
    m_uploadsSubscription = container.listen(
        imageUploadsProvider,
        [this](const std::shared_ptr<ImageUploads>& uploads) {
            if (bool(uploads) == m_hasUploader)
                return;
            m_hasUploader = bool(uploads);
            Q_EMIT actionsChanged();
        },
        true);
    Q_EMIT actionsChanged();
    lookupTask();
}

QCoro::Task<void> ImageViewerModel::lookupTask()
{
    if (m_lookupStarted || !m_container)
        co_return;
    m_lookupStarted = true;
    const std::shared_ptr<ImageUploads> uploads = m_container->read(imageUploadsProvider);
    if (!uploads || !m_imageId)
        co_return;
    const QPointer<ImageViewerModel> guard(this);
    std::optional<UploadedImage> own;
    try {
        auto asking = uploads->own(*m_imageId);
        own = co_await std::move(asking);
    } catch (...) {
        co_return; // no record to read: the picture counts as somebody's
    }
    if (!guard)
        co_return;
    m_own = std::move(own);
    Q_EMIT actionsChanged();
}

void ImageViewerModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT actionsChanged();
}

void ImageViewerModel::report(const QString& reason) { reportTask(reason); }

QCoro::Task<void> ImageViewerModel::reportTask(QString reason)
{
    if (!canReport() || !m_container || m_container->isDisposed())
        co_return;
    const std::shared_ptr<ImageUploads> uploads = m_container->read(imageUploadsProvider);
    if (!uploads)
        co_return;
    const QPointer<ImageViewerModel> guard(this);
    setBusy(true);
    try {
        auto reporting = uploads->report(*m_imageId, reason.trimmed().left(maxReasonLength));
        co_await std::move(reporting);
        Toasts::instance()->show(u"Жалоба отправлена"_s, ToastKind::Info, std::function<void()>());
    } catch (...) {
        Toasts::instance()->error(errorMessage(std::current_exception()));
    }
    if (guard)
        setBusy(false);
}

void ImageViewerModel::remove() { removeTask(); }

QCoro::Task<void> ImageViewerModel::removeTask()
{
    if (!canDelete() || !m_container || m_container->isDisposed())
        co_return;
    const std::shared_ptr<ImageUploads> uploads = m_container->read(imageUploadsProvider);
    const std::shared_ptr<NetworkImageCache> cache = m_container->read(networkImageCacheProvider);
    if (!uploads)
        co_return;
    const QPointer<ImageViewerModel> guard(this);
    const QUrl link(m_link, QUrl::StrictMode);
    setBusy(true);
    bool removed = false;
    try {
        auto removing = uploads->remove(*m_own);
        co_await std::move(removing);
        removed = true;
    } catch (...) {
        Toasts::instance()->error(errorMessage(std::current_exception()));
    }
    if (removed) {
        cache->evict(link, 0);
        cache->evict(link, NetworkImageCache::thumbWidth);
        Toasts::instance()->show(u"Картинка удалена"_s, ToastKind::Info, std::function<void()>());
    }
    if (!guard)
        co_return;
    setBusy(false);
    if (removed) {
        m_own.reset();
        Q_EMIT actionsChanged();
        Q_EMIT closeRequested();
    }
}

void ImageViewerModel::openInBrowser()
{
    if (!m_container || m_container->isDisposed())
        return;
    if (LinkOpener* opener = m_container->read(platformServicesProvider)->linkOpener())
        opener->open(QUrl(m_link, QUrl::StrictMode));
}

double ImageViewerModel::backgroundOpacity() const
{
    return std::clamp(1.0 - m_dragOffset / 400.0, 0.3, 1.0);
}

void ImageViewerModel::setDragOffset(double offset)
{
    offset = std::clamp(offset, 0.0, maxDragOffset);
    if (offset == m_dragOffset)
        return;
    m_dragOffset = offset;
    Q_EMIT dragOffsetChanged();
}

void ImageViewerModel::pointerDown(QPointF pos, qint64 ms)
{
    m_pressed = true;
    m_last = pos;
    m_samples = { { ms, pos.y() } };
}

void ImageViewerModel::pointerMove(QPointF pos, qint64 ms)
{
    if (!m_pressed)
        return;
    const QPointF delta = pos - m_last;
    m_last = pos;
    if (m_zoomed) {
        setZoom(m_scale, m_pan + delta);
        return;
    }
    setDragOffset(m_dragOffset + delta.y());
    m_samples.append({ ms, pos.y() });
    while (m_samples.size() > 2 && ms - m_samples.first().ms > speedWindowMs)
        m_samples.removeFirst();
}

void ImageViewerModel::pointerUp(QPointF pos, qint64 ms)
{
    if (!m_pressed)
        return;
    pointerMove(pos, ms);
    m_pressed = false;
    if (m_zoomed)
        return;
    // The downward speed over the last moves; a pause before letting go makes it 0.
    double speed = 0;
    const auto first = std::find_if(m_samples.cbegin(), m_samples.cend(),
        [ms](const Sample& s) { return ms - s.ms <= speedWindowMs; });
    if (first != m_samples.cend() && ms > first->ms)
        speed = (m_samples.last().y - first->y) * 1000.0 / double(ms - first->ms);
    m_samples.clear();
    if (m_dragOffset > closeDistance || speed > closeSpeed) {
        Q_EMIT closeRequested();
        return;
    }
    setDragOffset(0);
}

void ImageViewerModel::zoomAt(double factor, double dx, double dy)
{
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    const double scale = std::clamp(m_scale * factor, 1.0, maxScale);
    const double f = scale / m_scale;
    const QPointF at(dx, dy);
    // The point under (dx, dy) stays under it.
    setZoom(scale, at - (at - m_pan) * f);
}

void ImageViewerModel::wheel(int angleDelta, double dx, double dy)
{
    zoomAt(std::pow(1.0015, angleDelta), dx, dy);
}

void ImageViewerModel::setZoom(double scale, QPointF pan)
{
    const bool zoomed = scale > zoomedScale;
    if (!zoomed) {
        scale = 1;
        pan = {};
    }
    if (scale != m_scale || pan != m_pan) {
        m_scale = scale;
        m_pan = pan;
        Q_EMIT zoomChanged();
    }
    if (zoomed != m_zoomed) {
        m_zoomed = zoomed;
        if (zoomed)
            setDragOffset(0);
        Q_EMIT zoomedChanged();
    }
}

} // namespace korvane
