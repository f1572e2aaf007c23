#include "features/settings/channels/channel_scan_page_model.h"

#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "core/platform/qr_scanner.h"
#include "data/settings/channel_link.h"

namespace korvane {

ChannelScanPageModel::ChannelScanPageModel(QObject* parent)
    : QObject(parent)
{
}

ChannelScanPageModel::ChannelScanPageModel(ProviderContainer& container, QObject* parent)
    : ChannelScanPageModel(parent)
{
    attach(container);
}

ChannelScanPageModel::~ChannelScanPageModel()
{
    if (m_scanner) {
        m_scanner->setVideoOutput(nullptr);
        m_scanner->stop();
    }
}

void ChannelScanPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ChannelScanPageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    PlatformServices* services = container.read(platformServicesProvider);
    m_scanner = services ? services->qrScanner() : nullptr;
    if (!m_scanner) {
        fail(QStringLiteral("unsupported"));
        return;
    }
    connect(m_scanner, &QrScanner::detected, this, &ChannelScanPageModel::detect);
    connect(m_scanner, &QrScanner::failed, this, &ChannelScanPageModel::fail);
    if (m_videoOutput)
        m_scanner->setVideoOutput(m_videoOutput);
    m_scanner->start();
}

void ChannelScanPageModel::setRouter(AppRouter* router)
{
    if (router == m_router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void ChannelScanPageModel::setPageKey(int pageKey)
{
    if (pageKey == m_pageKey)
        return;
    m_pageKey = pageKey;
    Q_EMIT routerChanged();
}

void ChannelScanPageModel::setVideoOutput(QObject* output)
{
    if (output == m_videoOutput)
        return;
    m_videoOutput = output;
    if (m_scanner)
        m_scanner->setVideoOutput(output);
    Q_EMIT videoOutputChanged();
}

void ChannelScanPageModel::detect(const QStringList& rawTexts)
{
    if (m_done)
        return;
    for (const QString& text : rawTexts) {
        if (text.isEmpty())
            continue;
        try {
            ChannelLink::parse(text);
        } catch (const Error&) {
            continue;
        }
        m_done = true;
        Q_EMIT doneChanged();
        if (m_scanner)
            m_scanner->stop();
        const QPointer<ChannelScanPageModel> self(this);
        Q_EMIT scanned(text);
        if (self && m_router)
            m_router->complete(m_pageKey, text);
        return;
    }
}

void ChannelScanPageModel::fail(const QString& errorCode)
{
    const QString error = QrScanner::cameraUnavailableText(errorCode);
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

} // namespace korvane
