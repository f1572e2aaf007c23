/*
 * Checks the table of hardware identifiers that HardwareIds builds from up to four optional
 * sources: the radio's own record, its user, its metadata and a connection text. rows() gives ten
 * label and value pairs in a fixed order, and asText() joins the same pairs into lines. Much of
 * the checking is about gaps: which source a row reads and what it shows when that source is
 * absent or empty. The small helpers build the records from hex and pick out the values.
 */
#include "core/radio/hardware_ids.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The length is passed explicitly because the data may contain zero bytes: "00 11 aa ff" built
    // from a bare char pointer would end before its first byte.
    std::string bytes(const char* hex)
    {
        const QByteArray raw = test::fromHex(hex);
        return std::string(raw.constData(), static_cast<size_t>(raw.size()));
    }

    meshtastic::MyNodeInfo myInfo(quint32 num)
    {
        meshtastic::MyNodeInfo info;
        info.set_my_node_num(num);
        return info;
    }

    meshtastic::User userWithMac(const char* hex)
    {
        meshtastic::User user;
        user.set_macaddr(bytes(hex));
        return user;
    }

    // Keeps the second half of each row, in row order, so that one comparison covers the whole
    // column.
    QStringList values(const HardwareIds& ids)
    {
        QStringList list;
        for (const auto& row : ids.rows())
            list << row.second;
        return list;
    }

    // The order matters: the tests compare by index, and the row numbers in the table further down
    // count from the top of this list.
    const QStringList labels = {
        u"Подключение"_s,
        u"Node id"_s,
        u"Прошивка"_s,
        u"Модель (hw_model)"_s,
        u"pio_env"_s,
        u"MAC (User.macaddr)"_s,
        u"Хвост MAC = node id"_s,
        u"device_id (MyNodeInfo)"_s,
        u"Длина device_id"_s,
        u"Перезагрузок"_s,
    };

    TEST(HardwareIds, NothingKnown)
    {
        const HardwareIds ids;
        // Fatal, because the loop below indexes ten rows without checking.
        ASSERT_EQ(ids.rows().size(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(ids.rows()[i].first, labels[i]);
        // Absence reads in three ways: "нет" for a missing value, "—" where there is nothing to
        // compare or count, and "0 байт" for the length of a missing id.
        EXPECT_EQ(values(ids),
            QStringList({ u"нет"_s, u"нет"_s, u"нет"_s, u"нет"_s, u"нет"_s, u"нет"_s, u"—"_s,
                u"нет"_s, u"0 байт"_s, u"—"_s }));
    }

    TEST(HardwareIds, EverythingKnown)
    {
        auto info = myInfo(0xa1b2c3d4u);
        info.set_reboot_count(7);
        info.set_device_id(bytes("00 11 aa ff"));
        info.set_pio_env("tbeam");
        auto user = userWithMac("0a ff a1 b2 c3 d4");
        // Deliberately another model than in the metadata below: the expected TBEAM shows that
        // metadata wins over the user record.
        user.set_hw_model(meshtastic::TLORA_V2);
        meshtastic::DeviceMetadata metadata;
        metadata.set_firmware_version("2.5.6.abcdef");
        metadata.set_hw_model(meshtastic::TBEAM);
        const HardwareIds ids(info, user, metadata, u"ble · BLE Base"_s);
        // The last four bytes of the MAC, a1 b2 c3 d4, are the node number 0xa1b2c3d4 with the
        // high byte first, so the tail row reads "да".
        EXPECT_EQ(values(ids),
            QStringList({ u"ble · BLE Base"_s, u"!a1b2c3d4"_s, u"2.5.6.abcdef"_s, u"TBEAM"_s,
                u"tbeam"_s, u"0a:ff:a1:b2:c3:d4"_s, u"да"_s, u"0011aaff"_s, u"4 байт"_s, u"7"_s }));

        const QStringList lines = ids.asText().split(u'\n');
        ASSERT_EQ(lines.size(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(lines[i], labels[i] + u": "_s + values(ids)[i]);
        // The newline separates lines and doesn't end them; a trailing one would also have made
        // the split above return an eleventh, empty line.
        EXPECT_FALSE(ids.asText().endsWith(u'\n'));
    }

    // Row by row: which record a value comes from, and what an absent or empty one reads.
    TEST(HardwareIds, AbsentAndEmptyValues)
    {
        meshtastic::User userTbeam;
        userTbeam.set_hw_model(meshtastic::TBEAM);
        // Present but empty, which is not the same as passing {} for no metadata at all.
        const meshtastic::DeviceMetadata emptyMetadata;

        struct Case {
            const char* what;
            HardwareIds ids;
            // Index into rows(), counted from 0.
            int row;
            QString value;
        };
        // In the model rows, empty metadata still wins and gives UNSET although the user says
        // TBEAM; the user's model is used only when there is no metadata. In the MAC rows, "нет"
        // needs both sides to be known: a MAC of 5 bytes gives "—" even though its last four bytes
        // match the node number. Node 0 is a known id and is written out with eight digits.
        const Case cases[] = {
            { "empty connection", HardwareIds({}, {}, {}, u""_s), 0, u"нет"_s },
            { "empty firmware", HardwareIds({}, {}, emptyMetadata, {}), 2, u"нет"_s },
            { "metadata without model", HardwareIds({}, userTbeam, emptyMetadata, {}), 3,
                u"UNSET"_s },
            { "model of the user without metadata", HardwareIds({}, userTbeam, {}, {}), 3,
                u"TBEAM"_s },
            { "empty pio_env", HardwareIds(myInfo(1), {}, {}, {}), 4, u"нет"_s },
            { "user without MAC", HardwareIds({}, meshtastic::User(), {}, {}), 5, u"нет"_s },
            { "MAC tail equals node id",
                HardwareIds(myInfo(0x12345678u), userWithMac("00 00 12 34 56 78"), {}, {}), 6,
                u"да"_s },
            { "MAC tail differs in one bit",
                HardwareIds(myInfo(0x12345678u), userWithMac("00 00 12 34 56 79"), {}, {}), 6,
                u"нет"_s },
            { "MAC of 5 bytes",
                HardwareIds(myInfo(0x12345678u), userWithMac("00 12 34 56 78"), {}, {}), 6,
                u"—"_s },
            { "MAC without own record", HardwareIds({}, userWithMac("00 00 12 34 56 78"), {}, {}),
                6, u"—"_s },
            { "own record without MAC", HardwareIds(myInfo(0x12345678u), {}, {}, {}), 6, u"—"_s },
            { "empty device id", HardwareIds(myInfo(1), {}, {}, {}), 7, u"нет"_s },
            { "empty device id length", HardwareIds(myInfo(1), {}, {}, {}), 8, u"0 байт"_s },
            { "reboots of a fresh own record", HardwareIds(myInfo(1), {}, {}, {}), 9, u"0"_s },
            { "node 0", HardwareIds(myInfo(0), {}, {}, {}), 1, u"!00000000"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.ids.rows().at(c.row).second, c.value);
        }
    }

    TEST(HardwareIds, Hex)
    {
        EXPECT_EQ(HardwareIds::hex(test::fromHex("0a ff 00")), u"0aff00"_s);
        // The separator goes between bytes only, so three bytes get two colons, and one byte or
        // none gets no colon.
        EXPECT_EQ(HardwareIds::hex(test::fromHex("0a ff 00"), u":"_s), u"0a:ff:00"_s);
        EXPECT_EQ(HardwareIds::hex(QByteArray()), QString());
        EXPECT_EQ(HardwareIds::hex(QByteArray(), u":"_s), QString());
        EXPECT_EQ(HardwareIds::hex(test::fromHex("7f"), u":"_s), u"7f"_s);
    }

} // namespace
} // namespace korvane
