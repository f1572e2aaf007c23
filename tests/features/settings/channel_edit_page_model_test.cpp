#include "../../app/app_fixture.h"

#include "app/chat_providers.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/settings/settings_form.h"
#include "features/settings/channels/channel_edit_page_model.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/portnums.pb.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;

    MeshChannel channelEditRow(qint64 index, qint64 role, const QString& name)
    {
        return MeshChannel(
            MeshChannel::Fields { index, name, role, QByteArray(1, '\x01'), std::nullopt });
    }

    class ChannelEditPageModelTest : public test::AppFixture {
    protected:
        ChannelEditPageModelTest()
        {
            realWriter = true;
            makeContainer();
        }

        void prepare() { ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished); }

        std::unique_ptr<ChannelEditPageModel> editor(int index, bool isNew = false)
        {
            return std::make_unique<ChannelEditPageModel>(*container, index, isNew);
        }
        static bool formMade(ChannelEditPageModel& model)
        {
            return test::waitUntil([&] { return model.form() != nullptr; });
        }
        // Waits for the save to end and tells its outcome.
        static bool savedBy(ChannelEditPageModel& model)
        {
            QSignalSpy finished(&model, &ChannelEditPageModel::saveFinished);
            model.save();
            EXPECT_TRUE(finished.count() == 1 || finished.wait(10000));
            return !finished.isEmpty() && finished.first().first().toBool();
        }
        // The set-channel admin messages the radio received, oldest first.
        static QList<meshtastic::Channel> setChannels(const FakeRadio& radio)
        {
            QList<meshtastic::Channel> out;
            for (const meshtastic::MeshPacket& packet : radio.packets()) {
                if (packet.decoded().portnum() != meshtastic::ADMIN_APP)
                    continue;
                const auto admin = proto::tryFromBuffer<meshtastic::AdminMessage>(
                    QByteArray::fromStdString(packet.decoded().payload()));
                if (admin && admin->has_set_channel())
                    out << admin->set_channel();
            }
            return out;
        }
        // The stored row of slot `index` as the live list has it; none when absent.
        std::optional<MeshChannel> storedSlot(qint64 index)
        {
            for (const MeshChannel& row : container->read(channelsProvider).valueOr({})) {
                if (row.index() == index)
                    return row;
            }
            return std::nullopt;
        }
        // Lets queued work run for a while.
        static void settleChannels()
        {
            test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
        }
    };

    // Only a spinner until the table is known; the form is made once and later tables never
    // reach it; a slot outside 0..7 gets no form at all.
    TEST_F(ChannelEditPageModelTest, FormMadeOnceWhenTheTableIsKnown)
    {
        container->overrideValue(channelsProvider, AsyncValue<QList<MeshChannel>>::loading());
        auto model = editor(1);
        EXPECT_TRUE(model->isLoading());
        EXPECT_EQ(model->form(), nullptr);
        EXPECT_EQ(model->title(), u"Канал 1"_s);
        EXPECT_EQ(model->confirmText(), u"Сохранить канал?"_s);

        container->set(channelsProvider,
            AsyncValue<QList<MeshChannel>>::data(
                { channelEditRow(0, 1, {}), channelEditRow(1, 2, u"Дача"_s) }));
        ASSERT_TRUE(formMade(*model));
        SettingsForm* form = model->form();
        EXPECT_FALSE(model->isLoading());
        EXPECT_EQ(form->value(u"name"_s).toString(), u"Дача"_s);
        EXPECT_EQ(form->value(u"role"_s).toLongLong(), 2);
        EXPECT_EQ(form->value(u"keySize"_s).toLongLong(), -1);
        EXPECT_FALSE(form->isDirty());
        EXPECT_FALSE(model->showsKeyButton());

        ASSERT_TRUE(form->set(u"name"_s, u"Лес"_s));
        container->set(channelsProvider,
            AsyncValue<QList<MeshChannel>>::data({ channelEditRow(1, 2, u"Другое"_s) }));
        settleChannels();
        EXPECT_EQ(model->form(), form);
        EXPECT_EQ(form->value(u"name"_s).toString(), u"Лес"_s);

        for (const int bad : { -1, 8 }) {
            SCOPED_TRACE(bad);
            auto outside = editor(bad);
            settleChannels();
            EXPECT_EQ(outside->form(), nullptr);
            EXPECT_TRUE(outside->title().isEmpty());
        }
    }

    // A slot without a row, or opened as new: a fresh secondary with a random 16-byte key, unsaved
    // from the start. Changing the slot makes the form again.
    TEST_F(ChannelEditPageModelTest, NewSlotsStartUnsavedAsSecondary)
    {
        container->overrideValue(channelsProvider,
            AsyncValue<QList<MeshChannel>>::data({ channelEditRow(0, 1, {}),
                channelEditRow(1, 2, u"Дача"_s), channelEditRow(3, 0, u"old"_s) }));
        struct NewSlotCase {
            int index;
            bool isNew;
        };
        for (const NewSlotCase c :
            { NewSlotCase { 2, false }, NewSlotCase { 3, true }, NewSlotCase { 1, true } }) {
            SCOPED_TRACE(c.index);
            auto model = editor(c.index, c.isNew);
            ASSERT_TRUE(formMade(*model));
            const SettingsForm* form = model->form();
            const QString key = form->value(u"key"_s).toString();
            EXPECT_EQ(key.size(), 24);
            EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 16);
            EXPECT_EQ(form->value(u"keySize"_s).toLongLong(), 16);
            EXPECT_EQ(form->value(u"role"_s).toLongLong(), 2);
            EXPECT_TRUE(form->value(u"name"_s).toString().isEmpty());
            EXPECT_TRUE(form->isDirty());
            EXPECT_TRUE(form->canSave());
            EXPECT_TRUE(model->showsKeyButton());
            EXPECT_FALSE(model->baseSettings().has_name());
        }

        auto model = editor(1);
        ASSERT_TRUE(formMade(*model));
        QSignalSpy formChanges(model.get(), &ChannelEditPageModel::formChanged);
        model->setNew(true);
        ASSERT_NE(model->form(), nullptr);
        EXPECT_TRUE(model->form()->isDirty());
        model->setChannelIndex(1);
        EXPECT_EQ(formChanges.count(), 2);
    }

    // Saving against the fake radio: one set-channel message for the slot; the row read back
    // once acknowledged; a refused or impossible write leaves the values and the error text.
    TEST_F(ChannelEditPageModelTest, SaveFlowAgainstTheRadio)
    {
        prepare();
        FakeRadio radio;
        connectToRadio(radio);
        ASSERT_TRUE(test::waitUntil([&] { return storedSlot(1).has_value(); }));

        auto created = editor(2, true);
        ASSERT_TRUE(formMade(*created));
        ASSERT_TRUE(created->form()->set(u"name"_s, u"Лес"_s));
        const QString key = created->form()->value(u"key"_s).toString();
        EXPECT_TRUE(created->isKeyButtonEnabled());
        EXPECT_TRUE(savedBy(*created));
        QList<meshtastic::Channel> sent = setChannels(radio);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().index(), 2);
        EXPECT_EQ(sent.first().role(), meshtastic::Channel_Role_SECONDARY);
        EXPECT_EQ(sent.first().settings().name(), "Лес");
        EXPECT_EQ(QByteArray::fromStdString(sent.first().settings().psk()),
            QByteArray::fromBase64(key.toLatin1()));
        ASSERT_TRUE(test::waitUntil([&] { return storedSlot(2).has_value(); }));
        EXPECT_EQ(storedSlot(2)->name(), u"Лес"_s);
        EXPECT_EQ(storedSlot(2)->role(), 2);
        EXPECT_FALSE(created->form()->isDirty());

        // "Отключен": the slot is written disabled.
        auto removing = editor(2);
        ASSERT_TRUE(formMade(*removing));
        ASSERT_TRUE(removing->form()->set(u"role"_s, 0));
        EXPECT_TRUE(savedBy(*removing));
        sent = setChannels(radio);
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent.last().index(), 2);
        EXPECT_EQ(sent.last().role(), meshtastic::Channel_Role_DISABLED);
        EXPECT_TRUE(test::waitUntil([&] { return storedSlot(2) && storedSlot(2)->role() == 0; }));

        // Refused by the radio: the error in the save bar, the edit kept, nothing stored.
        radio.setPacketAnswer(FakeRadio::PacketAnswer::reject, 1);
        auto refused = editor(1);
        ASSERT_TRUE(formMade(*refused));
        ASSERT_TRUE(refused->form()->set(u"name"_s, u"Река"_s));
        EXPECT_FALSE(savedBy(*refused));
        EXPECT_EQ(refused->form()->saveErrorText(), u"Нода не подтвердила сохранение"_s);
        EXPECT_EQ(refused->form()->value(u"name"_s).toString(), u"Река"_s);
        EXPECT_TRUE(refused->form()->isDirty());
        EXPECT_EQ(setChannels(radio).size(), 3);
        settleChannels();
        EXPECT_EQ(storedSlot(1)->name(), u"Дача"_s);
    }

    // Without an own node the admin writer refuses: its text in the save bar, nothing sent.
    TEST_F(ChannelEditPageModelTest, NoOwnNodeLeavesTheEditorOpen)
    {
        prepare();
        container->overrideValue(channelsProvider,
            AsyncValue<QList<MeshChannel>>::data({ channelEditRow(1, 2, u"Дача"_s) }));
        auto model = editor(1);
        ASSERT_TRUE(formMade(*model));
        EXPECT_FALSE(model->isKeyButtonEnabled());
        EXPECT_TRUE(model->isInputBlocked());
        ASSERT_TRUE(model->form()->set(u"name"_s, u"Река"_s));
        EXPECT_FALSE(savedBy(*model));
        EXPECT_EQ(model->form()->saveErrorText(), u"Нет соединения с нодой"_s);
        EXPECT_TRUE(model->form()->isDirty());
    }

} // namespace
} // namespace korvane
