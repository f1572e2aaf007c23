#pragma once

// A container over a temporary node database and a virtual clock, with helpers that store node
// rows, the own radio's LoRa settings and application settings, and read the list rows' facts.

#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "features/nodes/node_list_model.h"

#include "../../app/app_fixture.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/config.pb.h"

#include <QColor>
#include <QStringList>
#include <QVariantMap>

namespace korvane::test {

class NodeModelsFixture : public AppFixture {
protected:
    // The mirror's flag is the tests' to set: off until set, whatever its settings say.
    NodeModelsFixture()
    {
        container->overrideWith(mirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
    }

    void prepare() { ASSERT_TRUE(runTask(prepareNodeDb(*container)).finished); }

    // Stores `row` as a node row (replacing one with its number).
    void storeNode(NodesCompanion row)
    {
        resultOf(database()->database().upsert(
            NodesTable(), NodesCompanion::insert(row), { &NodesTable::num }));
    }

    // A node on the radio named `name`, heard `agoSeconds` before the clock's time.
    NodesCompanion radioNode(qint64 num, const QString& name, qint64 agoSeconds = 60)
    {
        return NodesCompanion { .num = num,
            .longName = name,
            .shortName = name.left(2),
            .lastHeard = std::optional<QDateTime>(clock.now().addSecs(-agoSeconds)),
            .onRadio = true };
    }

    // Stores the own radio's LoRa settings with `preset`.
    void storePreset(meshtastic::Config_LoRaConfig_ModemPreset preset)
    {
        meshtastic::Config lora;
        lora.mutable_lora()->set_modem_preset(preset);
        lora.mutable_lora()->set_use_preset(true);
        resultOf(database()->storeConfigBlob(QStringLiteral("config.lora"), proto::toBuffer(lora)));
    }

    QString setting(const QString& key)
    {
        return resultOf(appDb()->getSetting(key)).value_or(QString());
    }
    void setSetting(const QString& key, const QString& value)
    {
        resultOf(saveSetting(*container, key, value));
    }

    // The facts of node `num`'s row; empty when it is not listed.
    static QVariantMap factsOf(NodeListModel& model, qint64 num)
    {
        for (const NodeRowsModel::Row& row : model.rows()->rows()) {
            if (row.num == num)
                return row.facts;
        }
        return {};
    }

    // "text" for each chip, "text@#rrggbb" for a tinted one; icons alone read as their icon.
    static QStringList chipsOf(const QVariantMap& facts)
    {
        QStringList chips;
        for (const QVariant& chip : facts.value(QStringLiteral("chips")).toList()) {
            const QVariantMap map = chip.toMap();
            QString text = map.value(QStringLiteral("text")).toString();
            if (text.isEmpty())
                text = map.value(QStringLiteral("icon")).toString();
            if (map.value(QStringLiteral("tinted")).toBool())
                text += u'@' + map.value(QStringLiteral("color")).value<QColor>().name();
            chips << text;
        }
        return chips;
    }

    static QList<qint64> numsOf(NodeListModel& model)
    {
        QList<qint64> nums;
        for (const NodeRowsModel::Row& row : model.rows()->rows())
            nums << row.num;
        return nums;
    }
};

} // namespace korvane::test
