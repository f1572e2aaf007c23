#pragma once

#include "core/platform/preferences.h"

#include <QSettings>

namespace korvane {

// Host preferences in an INI file (by default under the user's configuration folder). A file
// that cannot be read counts as empty; values that are not texts are ignored.
class SettingsPreferences final : public Preferences {
    Q_OBJECT

public:
    explicit SettingsPreferences(const QString& path, QObject* parent = nullptr);
    ~SettingsPreferences() override;

    std::optional<QString> value(const QString& key) const override;
    void setValue(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    bool sync() override;

private:
    mutable QSettings m_settings;
};

} // namespace korvane
