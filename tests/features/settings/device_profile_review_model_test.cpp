#include "features/settings/admin/device_profile_page_model.h"
#include "features/settings/admin/device_profile_review_model.h"

#include "data/settings/profile_result.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    ProfileItem reviewItem(ProfileSection section, const QString& label, bool afterCommit = false)
    {
        return { section, label, {}, afterCommit };
    }

    // Items out of section order, as a plan may hold them, with two after-commit modules.
    ProfilePlan mixedReviewPlan()
    {
        ProfilePlan plan;
        plan.items = {
            reviewItem(ProfileSection::owner, u"Владелец: <i>Дом</i>"_s),
            reviewItem(ProfileSection::device, u"Устройство"_s),
            reviewItem(ProfileSection::modules, u"Телеметрия"_s),
            reviewItem(ProfileSection::device, u"Дисплей"_s),
            reviewItem(ProfileSection::security, u"Ключи ноды и админ-доступ"_s),
            reviewItem(ProfileSection::channels, u"Каналы (2) и LoRa"_s),
            reviewItem(ProfileSection::modules, u"MQTT"_s, true),
            reviewItem(ProfileSection::modules, u"Серийный порт"_s, true),
        };
        plan.skipped
            = { u"TAK — не поддерживается прошивкой"_s, u"Статус — нужна прошивка 2.7.20"_s };
        return plan;
    }

    QStringList reviewRowsText(const DeviceProfileReviewModel& model)
    {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex index = model.index(i);
            out << model.data(index, DeviceProfileReviewModel::TitleRole).toString() + u" | "_s
                    + model.data(index, DeviceProfileReviewModel::SubtitleRole).toString()
                    + (model.data(index, DeviceProfileReviewModel::TickedRole).toBool()
                            ? u" [x]"_s
                            : u" [ ]"_s);
        }
        return out;
    }

} // namespace

TEST(DeviceProfileReviewModelTest, RowsFollowTheSectionOrderAndSecurityStartsUnticked)
{
    DeviceProfileReviewModel model(mixedReviewPlan());
    EXPECT_EQ(reviewRowsText(model),
        QStringList({ u"Владелец | Владелец: <i>Дом</i> [x]"_s,
            u"Настройки устройства | Устройство, Дисплей [x]"_s,
            u"Настройки модуля | Телеметрия, MQTT, Серийный порт [x]"_s,
            u"Безопасность | Ключи ноды и админ-доступ [ ]"_s,
            u"Каналы и LoRa | Каналы (2) и LoRa [x]"_s }));
    EXPECT_TRUE(model.securityNoteShown());
    EXPECT_TRUE(model.canWrite());
    EXPECT_EQ(model.skippedNote(),
        u"Пропущено: TAK — не поддерживается прошивкой; Статус — нужна прошивка 2.7.20"_s);
    EXPECT_EQ(model.afterCommitNote(),
        u"Последними записываются: MQTT, Серийный порт. После них нода перезагрузится, связь "
        u"ненадолго прервётся."_s);
    QStringList labels;
    for (const ProfileItem& item : model.tickedItems())
        labels << item.label;
    EXPECT_EQ(labels,
        QStringList({ u"Владелец: <i>Дом</i>"_s, u"Устройство"_s, u"Телеметрия"_s, u"Дисплей"_s,
            u"Каналы (2) и LoRa"_s, u"MQTT"_s, u"Серийный порт"_s }));
}

TEST(DeviceProfileReviewModelTest, TickingChangesOneRowAndTheNotes)
{
    DeviceProfileReviewModel model(mixedReviewPlan());
    QSignalSpy changedRows(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy ticked(&model, &DeviceProfileReviewModel::tickedChanged);

    model.setTicked(int(ProfileSection::modules), false);
    EXPECT_EQ(model.afterCommitNote(), QString());
    EXPECT_EQ(changedRows.size(), 1);
    EXPECT_EQ(changedRows.first().first().toModelIndex().row(), 2);
    model.setTicked(int(ProfileSection::security), true);
    EXPECT_TRUE(model.ticked().contains(ProfileSection::security));
    // A section the plan does not hold and a tick that is already there change nothing.
    model.setTicked(int(ProfileSection::network), true);
    model.setTicked(int(ProfileSection::security), true);
    model.setTicked(99, true);
    EXPECT_EQ(ticked.size(), 2);
    EXPECT_FALSE(model.ticked().contains(ProfileSection::network));

    for (const ProfileSection section : { ProfileSection::owner, ProfileSection::device,
             ProfileSection::security, ProfileSection::channels })
        model.setTicked(int(section), false);
    EXPECT_FALSE(model.canWrite());
    EXPECT_TRUE(model.tickedItems().isEmpty());
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(model.rowCount(), 5);
}

TEST(DeviceProfileReviewModelTest, ASecurityOnlyPlanHasNothingTicked)
{
    ProfilePlan plan;
    plan.items = { reviewItem(ProfileSection::security, u"Ключи ноды и админ-доступ"_s) };
    DeviceProfileReviewModel model(plan);
    EXPECT_FALSE(model.canWrite());
    EXPECT_TRUE(model.securityNoteShown());
    EXPECT_EQ(model.afterCommitNote(), QString());
    EXPECT_EQ(model.skippedNote(), QString());
    model.setTicked(int(ProfileSection::security), true);
    EXPECT_TRUE(model.canWrite());
}

TEST(DeviceProfilePageModelTest, ResultToasts)
{
    struct Case {
        const char* name;
        ProfileResult result;
        QString toast;
    };
    const std::array cases {
        Case { "ok", {}, u"Настройки записаны, нода перезагрузится"_s },
        Case { "stopped before the commit", { u"Устройство"_s, {}, false, {} },
            u"Остановлено на «Устройство»"_s },
        Case { "unconfirmed commit", { u"Сохранение на ноде"_s, {}, true, {} },
            u"Остановлено на «Сохранение на ноде»"_s },
        Case { "stopped after the commit", { u"MQTT"_s, {}, true, {} },
            u"Остановлено на «MQTT» (основное сохранено)"_s },
        Case { "restart during the after-commit items",
            { std::nullopt, {}, true, { u"MQTT"_s, u"Серийный порт"_s } },
            u"Основное записано. Не записано (нода перезагрузилась): MQTT, Серийный порт — "
            u"задайте вручную"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceProfilePageModel::resultText(c.result), c.toast);
    }
}

} // namespace korvane
