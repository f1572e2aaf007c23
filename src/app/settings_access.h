#pragma once

// Reading and writing the application's settings: one text per dotted key in the application
// database, reached through the node database in use, which forwards every settings call there.
// A preference provider follows one key live and maps its text to a typed value; the mapping
// never fails, so a missing key, an empty text or anything unreadable gives the key's default
// (settings can come from an imported file, so no stored text is trusted):
//
//     const Provider<bool> mapClusterProvider("mapCluster", [](ProviderRef<bool>& ref) {
//         return settingValue(ref, AppSettingKeys::mapCluster(), settingOnUnlessFalse);
//     });
//
//     saveSetting(container, AppSettingKeys::mapCluster(), u"false"_s); // the provider follows

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "data/database/app_database.h"
#include "data/database/live_query.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

// The last text each followed key was seen with (none: missing), so that a preference rebuilt
// on another node database starts from it rather than from its default and does not flicker.
using SettingTexts = QHash<QString, std::optional<QString>>;
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<SettingTexts>> settingTextsProvider;

// The text stored under `key` (none when missing), live: it runs again after every write to the
// settings. The calling provider watches the node database in use.
template <class T>
std::unique_ptr<LiveQuery<std::optional<QString>>> _setting(ProviderRef<T>& ref, const QString& key)
{
    return ref.watch(databaseProvider)->watchSetting(key);
}

// A preference provider's value: `parse` of the text stored under `key`, followed live. Until the
// first read (and after a failed one) it is the value of the last text seen for the key, and
// `parse(std::nullopt)`, the key's default, before any was seen. `parse` must not throw.
template <class T, class Parse> T settingValue(ProviderRef<T>& ref, const QString& key, Parse parse)
{
    std::shared_ptr<LiveQuery<std::optional<QString>>> live(_setting(ref, key));
    const std::shared_ptr<SettingTexts> seen = ref.read(settingTextsProvider);
    auto set = ref.setter();
    live->subscribe(live.get(), [set, seen, key, parse](const std::optional<QString>& stored) {
        seen->insert(key, stored);
        set(parse(stored));
    });
    ref.onDispose([live] { live->close(); });
    return parse(seen->value(key, std::nullopt));
}

// Stores `value` under `key` through the node database in use (so in the application database);
// watchers of the key follow. A failed write is journalled ("Настройка не сохранена: ") and is
// also the result's failure, for a caller that waits.
KORVANE_APP_EXPORT QFuture<qint64> saveSetting(
    ProviderContainer& container, const QString& key, const QString& value);
template <class T>
QFuture<qint64> saveSetting(ProviderRef<T>& ref, const QString& key, const QString& value)
{
    return saveSetting(ref.container(), key, value);
}

// The key of a chat's read marker: "dm.read." and the node number for a direct chat, "chat.read."
// and the channel key for any other chat id.
KORVANE_APP_EXPORT QString readSettingKey(const QString& chatId);
// Stores `mark` as the read marker of `chatId` in the node database in use itself, not in the
// application database: each radio keeps the read state of its own texts (feedReadProvider).
// A marker never moves back (AppDatabase::setReadMark); whether it moved. A failed write is
// journalled as saveSetting's is.
KORVANE_APP_EXPORT QFuture<bool> saveReadMark(
    ProviderContainer& container, const QString& chatId, const QDateTime& mark);

// --- readers of stored texts; none (missing) and anything unreadable give the default

// On unless the text is exactly "false" (case-sensitive).
KORVANE_APP_EXPORT bool settingOnUnlessFalse(const std::optional<QString>& stored);
// On only if the text is exactly "true" (case-sensitive).
KORVANE_APP_EXPORT bool settingOnOnlyIfTrue(const std::optional<QString>& stored);
// A decimal whole number within [min, max]; none for fractions, exponents and out-of-range text.
KORVANE_APP_EXPORT std::optional<int> settingWholeNumber(
    const std::optional<QString>& stored, int min, int max);
// A finite decimal real number above 0; none for "NaN", "inf", 0, negatives and overflow.
KORVANE_APP_EXPORT std::optional<double> settingPositiveReal(const std::optional<QString>& stored);
// The text itself; none when missing or empty.
KORVANE_APP_EXPORT std::optional<QString> settingText(const std::optional<QString>& stored);

} // namespace korvane
