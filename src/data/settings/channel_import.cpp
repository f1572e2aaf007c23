/*
 * Gathers enabled channels into a set for sharing, and brings such a set into a radio in two
 * stages. plan() first checks the set as a whole, then builds the channel messages for replacing
 * or adding, without writing anything. apply() turns a finished plan into admin messages, sends
 * them as one transaction and stores the same data once the radio has taken it. An obstacle found
 * while planning travels inside the plan as its error, and apply() stops on it before sending.
 */
#include "data/settings/channel_import.h"

#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/channels_table.h"
#include "data/settings/channel_edit.h"
#include "data/settings/still_open.h"

#include "meshtastic/admin.pb.h"

#include <QCoroFuture>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <string>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The count stays 0 unless the caller supplies one; of the errors here, just the shortage of
    // slots does.
    ChannelImportPlan failed(QString error, qint64 count = 0)
    {
        return ChannelImportPlan { .error = std::move(error), .count = count };
    }

    // Names are compared exactly, including case. Two unnamed channels count as a repeat, since
    // the empty name goes into the set like any other.
    bool namesRepeat(const meshtastic::ChannelSet& set)
    {
        std::unordered_set<std::string> seen;
        for (const meshtastic::ChannelSettings& settings : set.settings()) {
            if (!seen.insert(settings.name()).second)
                return true;
        }
        return false;
    }

    ChannelImportPlan replacePlan(const meshtastic::ChannelSet& set,
        const std::optional<meshtastic::Config_LoRaConfig>& currentLora)
    {
        // The message spells out the 8, so it has to change together with slotCount.
        if (set.settings_size() > ChannelEdit::slotCount)
            return failed(u"В ссылке больше 8 каналов"_s);
        if (!set.has_lora_config())
            return failed(u"В ссылке нет настроек LoRa — каналы можно только добавить"_s);

        ChannelImportPlan plan;
        meshtastic::Config_LoRaConfig lora = set.lora_config();
        // The radio keeps its own transmit power and its consent to MQTT, as it has them.
        if (currentLora) {
            // An unset field is cleared rather than skipped, because skipping would let the link's
            // value through. When the radio's LoRa settings are unknown, the link's values stay as
            // they are.
            if (currentLora->has_tx_power())
                lora.set_tx_power(currentLora->tx_power());
            else
                lora.clear_tx_power();
            if (currentLora->has_config_ok_to_mqtt())
                lora.set_config_ok_to_mqtt(currentLora->config_ok_to_mqtt());
            else
                lora.clear_config_ok_to_mqtt();
        }
        plan.lora = std::move(lora);

        // Covers all the slots, not just those the link fills, so that old channels do not survive
        // a replacement. Three channels in the link give a primary in 0, secondaries in 1 and 2,
        // and disabled slots 3 to 7.
        for (int index = 0; index < ChannelEdit::slotCount; ++index) {
            meshtastic::Channel channel;
            channel.set_index(index);
            if (index < set.settings_size()) {
                channel.set_role(index == 0 ? meshtastic::Channel_Role_PRIMARY
                                            : meshtastic::Channel_Role_SECONDARY);
                meshtastic::ChannelSettings* settings = channel.mutable_settings();
                *settings = set.settings(index);
                // Makes the module settings present in the message, even if empty, without
                // altering values the link gave.
                settings->mutable_module_settings();
            } else {
                channel.set_role(meshtastic::Channel_Role_DISABLED);
            }
            plan.channels.append(std::move(channel));
        }
        plan.count = set.settings_size();
        return plan;
    }

    ChannelImportPlan addPlan(const meshtastic::ChannelSet& set, const QList<MeshChannel>& rows)
    {
        // Disabled rows are dropped first, so neither their names nor their slots stand in the
        // way.
        QList<MeshChannel> enabled;
        std::copy_if(rows.cbegin(), rows.cend(), std::back_inserter(enabled),
            [](const MeshChannel& row) { return row.role() > 0; });

        for (const meshtastic::ChannelSettings& settings : set.settings()) {
            const QString name = QString::fromStdString(settings.name());
            // One clash refuses the whole import. An unnamed channel clashes with an unnamed row,
            // and the message then calls it the default one.
            const bool clash = std::any_of(enabled.cbegin(), enabled.cend(),
                [&](const MeshChannel& row) { return row.name() == name; });
            if (clash) {
                return failed(u"На ноде уже есть канал «"_s
                    + (name.isEmpty() ? u"по умолчанию"_s : name) + u"»"_s);
            }
        }

        QSet<qint64> used;
        for (const MeshChannel& row : enabled)
            used.insert(row.index());
        QList<int> free;
        // Starts at 1, so slot 0 is not offered even when no enabled row uses it. The ascending
        // order decides which channel lands where.
        for (int index = 1; index < ChannelEdit::slotCount; ++index) {
            if (!used.contains(index))
                free.append(index);
        }
        // Worked out before the slot check so that the error can carry it too. With slots 0 to 5
        // in use and 3 channels in the link, the count is 9, just 2 slots are free and the plan
        // fails.
        const qint64 count = used.size() + set.settings_size();
        if (free.size() < set.settings_size()) {
            return failed(u"Не хватает свободных слотов: нужно "_s
                    + QString::number(set.settings_size()) + u", свободно "_s
                    + QString::number(free.size()),
                count);
        }

        ChannelImportPlan plan;
        // The check above guarantees a free slot for every channel. With slots 0, 1 and 3 in use,
        // two channels go to 2 and 4, in link order.
        for (int i = 0; i < set.settings_size(); ++i) {
            meshtastic::Channel channel;
            channel.set_index(free.at(i));
            channel.set_role(meshtastic::Channel_Role_SECONDARY);
            meshtastic::ChannelSettings* settings = channel.mutable_settings();
            *settings = set.settings(i);
            // Writes precision 0 when the link has no module settings; settings the link does
            // carry are left untouched.
            if (!settings->has_module_settings())
                settings->mutable_module_settings()->set_position_precision(0);
            plan.channels.append(std::move(channel));
        }
        plan.count = count;
        return plan;
    }

} // namespace

meshtastic::ChannelSet ChannelImport::share(const QList<MeshChannel>& rows,
    const QList<qint64>& selected, const std::optional<meshtastic::Config_LoRaConfig>& lora)
{
    QList<MeshChannel> shared;
    std::copy_if(rows.cbegin(), rows.cend(), std::back_inserter(shared),
        [&](const MeshChannel& row) { return row.role() > 0 && selected.contains(row.index()); });
    // The order matters to the receiver: on a replacement the first channel becomes the primary,
    // so the selected row with the lowest index takes that place.
    std::stable_sort(shared.begin(), shared.end(),
        [](const MeshChannel& a, const MeshChannel& b) { return a.index() < b.index(); });

    meshtastic::ChannelSet set;
    for (const MeshChannel& row : shared)
        *set.add_settings() = ChannelEdit::settingsOf(row);
    // Without LoRa settings the resulting set can be added but not used for a replacement, which
    // replacePlan() refuses.
    if (lora)
        *set.mutable_lora_config() = *lora;
    return set;
}

ChannelImportPlan ChannelImport::plan(const meshtastic::ChannelSet& set,
    const QList<MeshChannel>& rows, const std::optional<meshtastic::Config_LoRaConfig>& currentLora,
    bool add)
{
    if (set.settings_size() == 0)
        return failed(u"В ссылке нет каналов"_s);
    // Checked for both modes before either plan is built, so addPlan() has to compare names just
    // against the radio's rows.
    if (namesRepeat(set))
        return failed(u"Имена каналов в ссылке повторяются"_s);
    return add ? addPlan(set, rows) : replacePlan(set, currentLora);
}

QCoro::Task<bool> ChannelImport::apply(
    AdminSettings settings, AppDatabase& database, ChannelImportPlan plan)
{
    if (plan.error)
        co_return false;
    // Taken before waiting on the radio, as the database may be closed in the meantime.
    const QPointer<AppDatabase> target(&database);

    QList<meshtastic::AdminMessage> messages;
    for (const meshtastic::Channel& channel : plan.channels) {
        meshtastic::AdminMessage message;
        *message.mutable_set_channel() = channel;
        messages.append(std::move(message));
    }
    std::optional<AppDatabase::ConfigRow> loraRow;
    if (plan.lora) {
        meshtastic::AdminMessage message;
        *message.mutable_set_config()->mutable_lora() = *plan.lora;
        // Serialised before the message is moved into the list on the next line. The row holds the
        // Config wrapper around the LoRa settings, the same content the radio is sent.
        loraRow = AppDatabase::ConfigRow(u"config.lora"_s, proto::toBuffer(message.set_config()));
        messages.append(std::move(message));
    }

    // The LoRa message, if there is one, comes last, after all the channels. Just the messages are
    // moved away; plan.channels is still needed for storing.
    auto sending = settings.transaction(std::move(messages));
    const bool taken = co_await std::move(sending);
    if (!taken)
        co_return false;
    // Reached after the radio accepted the transaction. For an added set loraRow is empty, as
    // addPlan() leaves the LoRa settings out.
    auto storing = stillOpen(target).storeChannels(plan.channels, std::move(loraRow));
    co_await storing;
    co_return true;
}

} // namespace korvane
