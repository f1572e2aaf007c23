#include "features/settings/home/settings_home_results_model.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QString settingsResultKey(const SettingsEntry& entry)
    {
        return entry.route + u'|' + entry.title;
    }

} // namespace

SettingsHomeResultsModel::SettingsHomeResultsModel(QObject* parent)
    : KeyedListModel(parent)
{
}

void SettingsHomeResultsModel::setEntries(const QList<SettingsEntry>& entries)
{
    applyRows(m_entries, entries, settingsResultKey);
}

QString SettingsHomeResultsModel::locationOf(const SettingsEntry& entry)
{
    return u"/settings/"_s + entry.route;
}

int SettingsHomeResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SettingsHomeResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const SettingsEntry& entry = m_entries.at(index.row());
    switch (role) {
    case KeyRole:
        return settingsResultKey(entry);
    case Qt::DisplayRole:
    case TitleRole:
        return entry.title;
    case PathRole:
        return entry.path.value_or(QString());
    case LocationRole:
        return locationOf(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> SettingsHomeResultsModel::roleNames() const
{
    return { { KeyRole, "key" }, { TitleRole, "title" }, { PathRole, "path" },
        { LocationRole, "location" } };
}

} // namespace korvane
