#pragma once

#include "app/provider_subscription.h"
#include "core/platform/link_opener.h"
#include "core/update/app_release.h"
#include "core/update/release_notes.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// Opens the page of `release` in the system browser through `opener`, only when it is an http or
// https address with a host (the address comes from the network); false when nothing was opened.
// The banner, its notes sheet and the about card's toast all open releases here.
KORVANE_APP_EXPORT bool openRelease(LinkOpener* opener, const AppRelease& release);

// The update banner of the settings home: the newest release when it is newer than the running
// version and not dismissed, with its notes reduced to a summary. The release is fed by the
// update check's provider and is none until then, so the banner takes no space; while the check
// runs again (after a manual check) the banner keeps the release it shows. "Не напоминать"
// stores the tag in "update.dismissed" through the container's application database; the banner
// hides once that write succeeded, and a failed write is shown as an error toast. "Скачать" opens
// the release page only when it is an http(s) address with a host. UI thread.
class KORVANE_APP_EXPORT UpdateBannerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool shown READ isShown NOTIFY releaseChanged)
    Q_PROPERTY(QString tag READ tag NOTIFY releaseChanged)
    Q_PROPERTY(QString title READ title NOTIFY releaseChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY releaseChanged)
    Q_PROPERTY(bool hasNotes READ hasNotes NOTIFY releaseChanged)
    // Each block as { kind: "heading" | "paragraph" | "bullet", text }.
    Q_PROPERTY(QVariantList notes READ notes NOTIFY releaseChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY releaseChanged)

public:
    explicit UpdateBannerModel(QObject* parent = nullptr);
    ~UpdateBannerModel() override;

    const std::optional<AppRelease>& release() const { return m_release; }
    void setRelease(std::optional<AppRelease> release);
    // The same from QML and tests: a release of this tag, page and description.
    Q_INVOKABLE void showRelease(const QString& tag, const QString& pageUrl, const QString& body);
    Q_INVOKABLE void clearRelease();

    bool isShown() const { return m_release.has_value(); }
    QString tag() const { return m_release ? m_release->tag : QString(); }
    QString title() const;
    QString summary() const { return m_notes.summary(); }
    bool hasNotes() const { return !m_notes.isEmpty(); }
    QVariantList notes() const;
    bool canDownload() const;

    // Stores the tag as dismissed; the banner hides when the write succeeded.
    Q_INVOKABLE void dismiss();
    // Opens the release page in the system browser; false when it was not opened.
    Q_INVOKABLE bool download();

    // Where the dismissal is stored and which opener shows pages; set from the attached
    // container when the QML item is complete.
    void setContainer(ProviderContainer* container);
    void setLinkOpener(LinkOpener* opener) { m_opener = opener; }

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void releaseChanged();

private:
    // Shows the badge's release, or keeps the one shown while the update check runs again.
    void follow();

    std::optional<AppRelease> m_release;
    ReleaseNotes m_notes;
    QPointer<ProviderContainer> m_container;
    QPointer<LinkOpener> m_opener;
    ProviderSubscription m_checkSubscription;
    ProviderSubscription m_releaseSubscription;
};

} // namespace korvane
