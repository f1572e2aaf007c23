#include "app/shell/update_banner_model.h"

#include "app/app_setting_keys.h"
#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "app/update_providers.h"
#include "core/async/when_finished.h"
#include "core/common/error.h"
#include "core/platform/link_opener.h"
#include "ui/kit/toasts.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace korvane {

bool openRelease(LinkOpener* opener, const AppRelease& release)
{
    if (!opener || !LinkOpener::isOpenable(release.pageUrl))
        return false;
    return opener->open(release.pageUrl);
}

UpdateBannerModel::UpdateBannerModel(QObject* parent)
    : QObject(parent)
{
}

UpdateBannerModel::~UpdateBannerModel() = default;

void UpdateBannerModel::setRelease(std::optional<AppRelease> release)
{
    if (release == m_release)
        return;
    m_release = std::move(release);
    m_notes = m_release ? ReleaseNotes::parse(m_release->body) : ReleaseNotes();
    Q_EMIT releaseChanged();
}

void UpdateBannerModel::showRelease(const QString& tag, const QString& pageUrl, const QString& body)
{
    const QUrl url(pageUrl);
    // The same rule the release lookup applies: only a web page is ever kept.
    setRelease(AppRelease { tag, LinkOpener::isOpenable(url) ? url : QUrl(), body });
}

void UpdateBannerModel::clearRelease() { setRelease(std::nullopt); }

QString UpdateBannerModel::title() const
{
    return m_release ? u"Вышла версия "_s + m_release->tag : QString();
}

QVariantList UpdateBannerModel::notes() const
{
    QVariantList blocks;
    for (const NotesBlock& block : m_notes.blocks()) {
        QString kind = u"paragraph"_s;
        if (block.kind == NotesBlock::Kind::Heading)
            kind = u"heading"_s;
        else if (block.kind == NotesBlock::Kind::Bullet)
            kind = u"bullet"_s;
        blocks << QVariantMap { { u"kind"_s, kind }, { u"text"_s, block.text } };
    }
    return blocks;
}

bool UpdateBannerModel::canDownload() const
{
    return m_release && LinkOpener::isOpenable(m_release->pageUrl);
}

void UpdateBannerModel::dismiss()
{
    if (!m_release || !m_container)
        return;
    const QString tag = m_release->tag;
    QFuture<qint64> stored = saveSetting(*m_container, AppSettingKeys::updateDismissed(), tag);
    whenFinished(stored, this, [this, tag](QFuture<qint64> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            Toasts::instance()->error(errorMessage(std::current_exception()));
            return;
        }
        if (m_release && m_release->tag == tag)
            setRelease(std::nullopt);
    });
}

bool UpdateBannerModel::download() { return m_release && openRelease(m_opener, *m_release); }

void UpdateBannerModel::setContainer(ProviderContainer* container)
{
    m_container = container;
    m_releaseSubscription.reset();
    if (!container)
        return;
    if (PlatformServices* services = container->read(platformServicesProvider))
        m_opener = services->linkOpener();
    // The newest release unless it was dismissed; none hides the banner. The update check's own
    // state is followed too: while it runs again the banner keeps its release (see follow()).
    m_checkSubscription = container->listen(
        latestReleaseProvider, [this](const AsyncValue<std::optional<AppRelease>>&) { follow(); },
        false);
    m_releaseSubscription = container->listen(
        updateBadgeProvider, [this](const std::optional<AppRelease>&) { follow(); }, true);
}

void UpdateBannerModel::follow()
{
    if (!m_container || m_container->isDisposed())
        return;
    std::optional<AppRelease> release = m_container->read(updateBadgeProvider);
    // A manual check that found a release makes the update check read it again, and the badge
    // has none until that read ends: the banner keeps the release it shows meanwhile, so that
    // the rows below it stay where the pointer is. The read's outcome then decides.
    if (!release && m_release && m_container->read(latestReleaseProvider).isLoading())
        return;
    setRelease(std::move(release));
}

void UpdateBannerModel::componentComplete()
{
    if (auto* container = ProviderContainer::attachedTo(qmlEngine(this)))
        setContainer(container);
}

} // namespace korvane
