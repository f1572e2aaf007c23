#include "fake_preferences.h"

namespace korvane::test {

FakePreferences::~FakePreferences() = default;

std::optional<QString> FakePreferences::value(const QString& key) const
{
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace korvane::test
