#pragma once

#include "core/platform/preferences.h"

#include <QMap>

namespace korvane::test {

// Host preferences in memory.
class FakePreferences final : public Preferences {
    Q_OBJECT

public:
    using Preferences::Preferences;
    ~FakePreferences() override;

    std::optional<QString> value(const QString& key) const override;
    void setValue(const QString& key, const QString& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }
    bool sync() override { return true; }

    QMap<QString, QString> values;
};

} // namespace korvane::test
