/*
 * Checks the catalog of boards and the texts derived from it, from the plain lookup up to the
 * wording of a board's section. Two tables hold the expected content: numbered rows with name and
 * level, and a list of further names only; together they must account for the whole catalog. The
 * next test takes numbers outside the catalog through the fallbacks of the name lookup. The last
 * one passes looked-up and hand-made entries on to the section texts and then pins the wording
 * itself. The tests share constants only, so they can run in any order.
 */
#include "data/mesh/hardware_catalog.h"

#include "core/proto/enum_values.h"

#include "meshtastic/mesh.pb.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // One expected catalog entry. The model is the catalog key, and the name is compared as
    // Latin-1, which is enough as long as the table stays plain ASCII.
    struct CatalogRow {
        int model;
        const char* name;
        // A plain number from 0 to 3 that selects the section texts: model 1 has 0 and reads as
        // discontinued, model 9 has 1 and is flagship, model 18 has 2 and is niche, model 4 has 3
        // and is legacy.
        int level;
    };

    // The rows up to the Linux-native node and the boards around it, as the board card shows them.
    const CatalogRow firstRows[] = {
        { 1, "LILYGO T-LoRa V2", 0 },
        { 2, "LILYGO T-LoRa V1", 0 },
        { 3, "LILYGO T-LoRa V2.1-1.6", 3 },
        { 4, "LILYGO T-Beam", 3 },
        { 5, "Heltec V2.0", 0 },
        { 6, "LILYGO T-Beam V0.7", 0 },
        { 7, "LILYGO T-Echo", 1 },
        { 8, "LILYGO T-LoRa V1.1-1.3", 0 },
        { 9, "RAK WisBlock 4631", 1 },
        { 10, "Heltec V2.1", 0 },
        { 11, "Heltec V1", 0 },
        { 12, "LILYGO T-Beam Supreme", 1 },
        { 13, "RAK WisBlock 11200", 3 },
        { 14, "Nano G1", 3 },
        { 15, "LILYGO T-LoRa V2.1-1.8", 3 },
        { 16, "LILYGO T-LoRa T3-S3", 1 },
        { 17, "Nano G1 Explorer", 3 },
        { 18, "Nano G2 Ultra", 2 },
        { 21, "Seeed Wio WM1110 Tracker", 3 },
        { 22, "RAK WisMesh Repeater", 1 },
        { 25, "Station G1", 3 },
        { 26, "RAK WisBlock 11310", 2 },
        { 29, "Canary One", 3 },
        { 30, "RP2040 LoRa", 2 },
        { 31, "Station G2", 2 },
        { 33, "LILYGO T-Echo Plus", 1 },
        { 37, "PORTDUINO", 1 },
        { 39, "DIY V1", 3 },
        { 41, "DR-DEV", 0 },
        { 42, "M5 Stack", 3 },
        { 43, "Heltec V3", 1 },
        { 44, "Heltec Wireless Stick Lite V3", 1 },
    };

    // The display names of the later boards; each must be in the catalog exactly once.
    const char* const laterNames[] = { "Raspberry Pi Pico", "Heltec Mesh Node T1",
        "Heltec Mesh Node T114", "Heltec Mesh Node T096", "Heltec Vision Master T190",
        "Heltec Vision Master E213", "Heltec Vision Master E290", "Heltec Wireless Paper",
        "Heltec Wireless Paper V1.0", "Heltec Wireless Tracker V1.0",
        "Heltec Wireless Tracker V1.1", "Heltec Wireless Tracker V2", "Heltec HT62",
        "Heltec MeshSolar", "Heltec MeshTower V2", "Heltec MeshPocket", "Heltec RC32",
        "Heltec RC52", "Heltec RCC6", "Heltec V4", "LILYGO T-Echo Lite", "LilyGo T-Echo-Card",
        "LILYGO T-Deck", "LILYGO T-Deck Pro", "LILYGO T-LoRa Pager", "LILYGO T-Watch S3",
        "T-Watch Ultra", "LilyGo T-Beam 1W", "LilyGo T-Beam BPF", "LilyGo T-Lora C6",
        "LilyGo T5 E-paper S3 Pro", "LilyGo Mini E-paper S3", "RAK WisMesh Tap",
        "RAK WisMesh Tap V2", "RAK WisMesh Tag", "RAK3401 1W", "RAK6421 Hat+",
        "Seeed Card Tracker T1000-E", "Seeed Wio Tracker L1", "Seeed Wio Tracker L1 E-Ink",
        "Seeed Wio Tracker L1 Pro 1W", "Seeed MeshTracker X1", "Seeed SenseCAP Indicator",
        "Seeed SenseCAP Solar Node", "Seeed Xiao ESP32-S3", "Seeed Xiao NRF52840 Kit",
        "ThinkNode M1", "ThinkNode M2", "ThinkNode M3", "ThinkNode M4", "ThinkNode M5",
        "ThinkNode M6", "ThinkNode M7", "Elecrow ThinkNode M8", "Elecrow ThinkNode M9",
        "Elecrow Meshstick 1262", "EBYTE EoRa-S3", "M5Stack Unit C6L", "Cardputer Mesh Kit",
        "Meshnology W10", "Meshnology W12", "muzi R1 Neo", "muzi BASE DUO/UNO",
        "NomadStar Meteor Pro", "NRF52 Pro-micro DIY", "RadioMaster 900 Bandit Nano", "Station G3",
        "unPhone" };

    // Proves the catalog complete in both directions: the listed rows and names must be there, and
    // the total size leaves no room for an unlisted one. A board added to the catalog therefore
    // has to be added to one of the two tables, and to one only, since an entry in both would make
    // the expected size too large.
    TEST(HardwareCatalog, RowsCarryTheBoardNamesAndLevels)
    {
        for (const CatalogRow& row : firstRows) {
            SCOPED_TRACE(row.model);
            const auto entry = hardwareInfo(row.model);
            // Has to be an ASSERT: the lines below dereference the entry. A missing model ends the
            // whole test here, so later rows go unchecked until it is back.
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(entry->name, QString::fromLatin1(row.name));
            EXPECT_EQ(entry->level, row.level);
            EXPECT_EQ(hardwareName(row.model), QString::fromLatin1(row.name));
        }
        const auto& catalog = hardwareCatalog();
        // std::size is unsigned and the container's size signed, hence the cast before the two are
        // compared.
        EXPECT_EQ(catalog.size(), qsizetype(std::size(firstRows) + std::size(laterNames)));
        for (const char* name : laterNames) {
            SCOPED_TRACE(name);
            // The comparison is exact, letter case included, so "LilyGo" and "LILYGO" count as
            // different names. A result of 0 means a missing or renamed board, 2 a name given to
            // two models.
            const auto rows = std::count_if(catalog.cbegin(), catalog.cend(),
                [&](const HardwareInfo& info) { return info.name == QString::fromLatin1(name); });
            EXPECT_EQ(rows, 1);
        }
        // The name list above carries no numbers and would not notice two boards that swapped
        // theirs; these two lines tie a pair of later names to their models.
        EXPECT_EQ(hardwareName(47), u"Raspberry Pi Pico"_s);
        EXPECT_EQ(hardwareName(71), u"Seeed Card Tracker T1000-E"_s);
        // Every row is a model the schema lists, at a level of the four, without pictures yet.
        for (auto it = catalog.cbegin(); it != catalog.cend(); ++it) {
            SCOPED_TRACE(it.key());
            EXPECT_TRUE(proto::valueOf<meshtastic::HardwareModel>(it.key()).has_value());
            EXPECT_GE(it->level, 0);
            EXPECT_LE(it->level, 3);
            EXPECT_TRUE(it->images.isEmpty());
            // Pictures are checked twice, in the stored row and through the lookup function, so
            // filling in only the row's images already fails the test.
            EXPECT_TRUE(hardwareImageAssets(it.key()).isEmpty());
        }
    }

    // The name comes from the first source that has one: the catalog, then the enum of the schema,
    // then the number in decimal. Model 19 is in the schema without a catalog row and gives
    // "LORA_TYPE"; 9999 is in neither and gives "9999".
    TEST(HardwareCatalog, NameFallsBackToTheSchemaNameThenTheNumber)
    {
        // The models are 64 bits wide on purpose. 4'294'967'296 is 2^32: cut to 32 bits it would
        // become 0 and come out as "UNSET" instead of its own digits.
        const std::pair<qint64, const char*> cases[] = {
            { 19, "LORA_TYPE" },
            { 0, "UNSET" },
            { 255, "PRIVATE_HW" },
            { 9999, "9999" },
            { -1, "-1" },
            { 4'294'967'296, "4294967296" },
        };
        for (const auto& [model, name] : cases) {
            SCOPED_TRACE(model);
            EXPECT_EQ(hardwareInfo(model), std::nullopt);
            EXPECT_EQ(hardwareName(model), QString::fromLatin1(name));
            EXPECT_TRUE(hardwareImageAssets(model).isEmpty());
        }
    }

    // The model and its entry are passed separately, and normally the entry's level decides. A
    // missing entry or a level outside 0 to 3, such as 7 or -1, falls back to the discontinued
    // texts.
    TEST(HardwareCatalog, SectionTextsFollowTheSupportLevel)
    {
        const QString community = u"Устройство сообщества"_s;
        const QString communityText = u"Linux-устройство, поддерживается сообществом."_s;
        const std::tuple<qint64, std::optional<HardwareInfo>, SupportLevel> cases[] = {
            { 1, hardwareInfo(1), SupportLevel::discontinued },
            { 9, hardwareInfo(9), SupportLevel::flagship },
            { 18, hardwareInfo(18), SupportLevel::niche },
            { 4, hardwareInfo(4), SupportLevel::legacy },
            { 500, HardwareInfo { {}, 7, u"x"_s }, SupportLevel::discontinued },
            { 500, HardwareInfo { {}, -1, u"x"_s }, SupportLevel::discontinued },
            { 19, std::nullopt, SupportLevel::discontinued },
        };
        for (const auto& [model, entry, level] : cases) {
            SCOPED_TRACE(model);
            // Compared with the functions for the level, not with literals, so this loop checks
            // only the choice of level; the wording is pinned at the end of the test.
            EXPECT_EQ(hardwareSectionTitle(model, entry), supportLevelSectionTitle(level));
            EXPECT_EQ(hardwareDescription(model, entry), supportLevelDescription(level));
        }
        // Model 37 is recognised by its number before any level counts. Its catalog row has level
        // 1, which would give the flagship texts, and without a row it would read as discontinued;
        // both must give the community texts instead. The empty optional is spelled out because
        // the elements of the list need one common type.
        for (const auto& entry : { hardwareInfo(37), std::optional<HardwareInfo>() }) {
            EXPECT_EQ(hardwareSectionTitle(37, entry), community);
            EXPECT_EQ(hardwareDescription(37, entry), communityText);
        }

        const std::tuple<SupportLevel, const char*, const char*> texts[] = {
            { SupportLevel::discontinued, "Снято с поддержки",
                "Устройство больше не поддерживается и не получает обновлений прошивки." },
            { SupportLevel::flagship, "Поддерживаемое устройство",
                "Все функции, активная разработка." },
            { SupportLevel::niche, "Нишевое устройство",
                "Поддерживается, прошивка обновляется; специализированный форм-фактор." },
            { SupportLevel::legacy, "Устаревшее устройство",
                "Прошивка ещё обновляется, но часть функций может быть недоступна." },
        };
        for (const auto& [level, title, description] : texts) {
            // The literals hold Cyrillic in UTF-8, so the fromLatin1 used for the board names
            // would garble them.
            EXPECT_EQ(supportLevelSectionTitle(level), QString::fromUtf8(title));
            EXPECT_EQ(supportLevelDescription(level), QString::fromUtf8(description));
        }
    }

} // namespace
} // namespace korvane
