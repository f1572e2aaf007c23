#pragma once

#include "data/settings/settings_search.h"
#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QtQml/qqmlregistration.h>

namespace korvane {

// The found entries of the settings search as QML rows: title, path (empty for a whole page) and
// the location a tap goes to. Rows are keyed by route and title, which the search keeps unique.
// UI thread.
class KORVANE_APP_EXPORT SettingsHomeResultsModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by SettingsPageModel")

public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, PathRole, LocationRole };
    Q_ENUM(Role)

    explicit SettingsHomeResultsModel(QObject* parent = nullptr);

    void setEntries(const QList<SettingsEntry>& entries);
    const QList<SettingsEntry>& entries() const { return m_entries; }

    // "/settings/" and the entry's route.
    static QString locationOf(const SettingsEntry& entry);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<SettingsEntry> m_entries;
};

} // namespace korvane
