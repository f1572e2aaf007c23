#pragma once

#include "app/provider_subscription.h"
#include "features/settings/home/settings_home_results_model.h"
#include "mirror/mirror_config.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of the settings home ("/settings"). It holds the search text: while its trimmed
// text is empty the page shows the link cards (the `cards` table: six cards, 33 rows, each with
// its icon and the location a tap goes to, or an action the page runs), otherwise the entries of
// the settings index that the search finds, updated on every change of the text. It follows the
// mirror settings for the trailing text of the "Зеркало" row. Owns no data; made by QML (the
// container is found through the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT SettingsPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The trimmed query is not empty: the page shows results, and the clear button.
    Q_PROPERTY(bool searching READ isSearching NOTIFY searchingChanged)
    Q_PROPERTY(korvane::SettingsHomeResultsModel* results READ results CONSTANT)
    // Searching and nothing found.
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY resultsChanged)
    // Each card as { title, rows: [{ title, subtitle, icon, location, action }] }; a row has a
    // location or an action ("hardwareIds"), and the "Зеркало" row has trailing text instead of
    // a chevron ("mirror": true).
    Q_PROPERTY(QVariantList cards READ cards CONSTANT)
    Q_PROPERTY(QString mirrorText READ mirrorText NOTIFY mirrorTextChanged)

public:
    explicit SettingsPageModel(QObject* parent = nullptr);
    explicit SettingsPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~SettingsPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool isSearching() const { return m_searching; }
    SettingsHomeResultsModel* results() { return &m_results; }
    bool nothingFound() const { return m_searching && m_results.count() == 0; }
    static QVariantList cards();
    QString mirrorText() const { return m_mirrorText; }

    // "Очистить": empties the query.
    Q_INVOKABLE void clear() { setQuery(QString()); }

    // The "Зеркало" row's text for the mirror settings (none while they load or failed): "выкл."
    // unless enabled, else the host of the normalised address, empty when it does not normalise.
    static QString mirrorTrailing(const std::optional<MirrorConfig>& config);

Q_SIGNALS:
    void queryChanged();
    void searchingChanged();
    void resultsChanged();
    void mirrorTextChanged();

private:
    void attach(ProviderContainer& container);
    void setMirrorText(const QString& text);

    QString m_query;
    bool m_searching = false;
    SettingsHomeResultsModel m_results;
    QString m_mirrorText;
    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_mirrorSubscription;
};

} // namespace korvane
