/*
 * Stores text preferences through QSettings, which holds changes in memory and writes them out
 * later; sync() and the destructor force the write.
 */
#include "host/settings_preferences.h"

namespace korvane {

SettingsPreferences::SettingsPreferences(const QString& path, QObject* parent)
    : Preferences(parent)
    , m_settings(path, QSettings::IniFormat)
{
}

SettingsPreferences::~SettingsPreferences() { m_settings.sync(); }

std::optional<QString> SettingsPreferences::value(const QString& key) const
{
    const QVariant stored = m_settings.value(key);
    // A missing key gives an invalid variant and ends here too, as does an unquoted
    // comma-separated entry, which the INI format reads as a list.
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

void SettingsPreferences::setValue(const QString& key, const QString& value)
{
    m_settings.setValue(key, value);
}

void SettingsPreferences::remove(const QString& key) { m_settings.remove(key); }

bool SettingsPreferences::sync()
{
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

} // namespace korvane
