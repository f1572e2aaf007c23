/*
 * Stores settings and chat read markers through the node database in use, and turns stored texts
 * into typed values. Both writers pass their running write through one helper, which journals a
 * failure and hands the same future back, so a caller may ignore the result or wait on it. The
 * readers keep no state and report unusable text by their return value, without throwing.
 */
#include "app/settings_access.h"

#include "app/app_setting_keys.h"
#include "app/chat_target.h"
#include "core/async/when_finished.h"
#include "core/common/error.h"
#include "core/radio/journal.h"

#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

const Provider<std::shared_ptr<SettingTexts>> settingTextsProvider("settingTexts",
    [](ProviderRef<std::shared_ptr<SettingTexts>>&) { return std::make_shared<SettingTexts>(); });

namespace {

    // Screens rarely wait for a write of a setting; its failure must still leave a trace.
    template <class T>
    QFuture<T> journalFailure(ProviderContainer& container, const QString& key, QFuture<T> writing)
    {
        // Held weakly: a write may finish after the journal is gone, and the handler then adds
        // nothing.
        const QPointer<Journal> journal = container.read(journalProvider).get();
        whenFinished(writing, journal.data(), [journal, key](QFuture<T> finished) {
            try {
                // The write is already over here, so this does not block; it rethrows the stored
                // exception, which leads to the catch below.
                finished.waitForFinished();
            } catch (...) {
                if (journal)
                    journal->add(JournalKind::error,
                        u"Настройка не сохранена: "_s + key + u": "_s
                            + errorMessage(std::current_exception()));
            }
        });
        return writing;
    }

} // namespace

QFuture<qint64> saveSetting(ProviderContainer& container, const QString& key, const QString& value)
{
    return journalFailure(container, key, container.read(databaseProvider)->setSetting(key, value));
}

QString readSettingKey(const QString& chatId)
{
    const ChatTarget target = ChatTarget::parse(chatId);
    return target.isDirect() ? AppSettingKeys::directRead(target.nodeNum())
                             : AppSettingKeys::channelRead(target.channelKey());
}

QFuture<bool> saveReadMark(
    ProviderContainer& container, const QString& chatId, const QDateTime& mark)
{
    const QString key = readSettingKey(chatId);
    return journalFailure(container, key, container.read(databaseProvider)->setReadMark(key, mark));
}

// An empty optional differs from any text, so a missing setting counts as on.
bool settingOnUnlessFalse(const std::optional<QString>& stored) { return stored != u"false"_s; }

bool settingOnOnlyIfTrue(const std::optional<QString>& stored) { return stored == u"true"_s; }

std::optional<int> settingWholeNumber(const std::optional<QString>& stored, int min, int max)
{
    if (!stored)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = stored->toLongLong(&ok, 10);
    // The check runs on the 64-bit value, so the cast to int cannot overflow: with max 60,
    // "3000000000" parses but is refused.
    if (!ok || value < min || value > max)
        return std::nullopt;
    return int(value);
}

std::optional<double> settingPositiveReal(const std::optional<QString>& stored)
{
    if (!stored)
        return std::nullopt;
    bool ok = false;
    const double value = stored->toDouble(&ok);
    // NaN compares false with 0, so only the finiteness test stops it.
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<QString> settingText(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

} // namespace korvane
