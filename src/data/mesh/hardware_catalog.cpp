/*
 * Maps hardware model numbers to board names, support levels and pictures, and picks the Russian
 * texts of the board card. The lookups go through hardwareInfo(), which reads one table built on
 * first use and never changed afterwards. The heading and description functions take the row from
 * the caller instead of looking it up, so one lookup can serve both. They turn its level number
 * into a SupportLevel through levelOf(), except for the Linux-native node, which gets its own
 * texts.
 */
#include "data/mesh/hardware_catalog.h"

#include "core/proto/enum_values.h"

#include "meshtastic/mesh.pb.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The Linux-native node: its card speaks of the community, whatever its level.
    constexpr qint64 linuxNativeModel = 37;

    // These numbers must stay equal to the positions of the same names in SupportLevel, because
    // levelOf() casts one to the other. Reordering either side alone would give boards the wrong
    // texts without a compile error.
    constexpr int discontinued = 0;
    constexpr int flagship = 1;
    constexpr int niche = 2;
    constexpr int legacy = 3;

    // The application ships no board pictures yet, so every row's list is empty.
    HardwareInfo row(QString name, int level) { return { {}, level, std::move(name) }; }

    // Keys are hardware model numbers, with gaps: 19 and 20, for example, have no row, and
    // hardwareName() then turns to the schema. A number entered twice would silently keep the
    // later row, since QMap holds one value per key.
    QMap<int, HardwareInfo> buildCatalog()
    {
        // Row 37 has a level like the others, but the card's heading and sentence ignore it;
        // changing it affects only code that reads the level directly.
        return {
            { 1, row(u"LILYGO T-LoRa V2"_s, discontinued) },
            { 2, row(u"LILYGO T-LoRa V1"_s, discontinued) },
            { 3, row(u"LILYGO T-LoRa V2.1-1.6"_s, legacy) },
            { 4, row(u"LILYGO T-Beam"_s, legacy) },
            { 5, row(u"Heltec V2.0"_s, discontinued) },
            { 6, row(u"LILYGO T-Beam V0.7"_s, discontinued) },
            { 7, row(u"LILYGO T-Echo"_s, flagship) },
            { 8, row(u"LILYGO T-LoRa V1.1-1.3"_s, discontinued) },
            { 9, row(u"RAK WisBlock 4631"_s, flagship) },
            { 10, row(u"Heltec V2.1"_s, discontinued) },
            { 11, row(u"Heltec V1"_s, discontinued) },
            { 12, row(u"LILYGO T-Beam Supreme"_s, flagship) },
            { 13, row(u"RAK WisBlock 11200"_s, legacy) },
            { 14, row(u"Nano G1"_s, legacy) },
            { 15, row(u"LILYGO T-LoRa V2.1-1.8"_s, legacy) },
            { 16, row(u"LILYGO T-LoRa T3-S3"_s, flagship) },
            { 17, row(u"Nano G1 Explorer"_s, legacy) },
            { 18, row(u"Nano G2 Ultra"_s, niche) },
            { 21, row(u"Seeed Wio WM1110 Tracker"_s, legacy) },
            { 22, row(u"RAK WisMesh Repeater"_s, flagship) },
            { 25, row(u"Station G1"_s, legacy) },
            { 26, row(u"RAK WisBlock 11310"_s, niche) },
            { 29, row(u"Canary One"_s, legacy) },
            { 30, row(u"RP2040 LoRa"_s, niche) },
            { 31, row(u"Station G2"_s, niche) },
            { 33, row(u"LILYGO T-Echo Plus"_s, flagship) },
            { 37, row(u"PORTDUINO"_s, flagship) },
            { 39, row(u"DIY V1"_s, legacy) },
            { 41, row(u"DR-DEV"_s, discontinued) },
            { 42, row(u"M5 Stack"_s, legacy) },
            { 43, row(u"Heltec V3"_s, flagship) },
            { 44, row(u"Heltec Wireless Stick Lite V3"_s, flagship) },
            { 47, row(u"Raspberry Pi Pico"_s, niche) },
            { 48, row(u"Heltec Wireless Tracker V1.1"_s, flagship) },
            { 49, row(u"Heltec Wireless Paper"_s, flagship) },
            { 50, row(u"LILYGO T-Deck"_s, flagship) },
            { 51, row(u"LILYGO T-Watch S3"_s, niche) },
            { 53, row(u"Heltec HT62"_s, niche) },
            { 57, row(u"Heltec Wireless Paper V1.0"_s, legacy) },
            { 58, row(u"Heltec Wireless Tracker V1.0"_s, legacy) },
            { 59, row(u"unPhone"_s, niche) },
            { 61, row(u"EBYTE EoRa-S3"_s, niche) },
            { 63, row(u"NRF52 Pro-micro DIY"_s, niche) },
            { 64, row(u"RadioMaster 900 Bandit Nano"_s, niche) },
            { 66, row(u"Heltec Vision Master T190"_s, flagship) },
            { 67, row(u"Heltec Vision Master E213"_s, flagship) },
            { 68, row(u"Heltec Vision Master E290"_s, flagship) },
            { 69, row(u"Heltec Mesh Node T114"_s, flagship) },
            { 70, row(u"Seeed SenseCAP Indicator"_s, niche) },
            { 71, row(u"Seeed Card Tracker T1000-E"_s, flagship) },
            { 81, row(u"Seeed Xiao ESP32-S3"_s, niche) },
            { 83, row(u"LilyGo T-Lora C6"_s, niche) },
            { 84, row(u"RAK WisMesh Tap"_s, flagship) },
            { 88, row(u"Seeed Xiao NRF52840 Kit"_s, niche) },
            { 89, row(u"ThinkNode M1"_s, flagship) },
            { 90, row(u"ThinkNode M2"_s, flagship) },
            { 93, row(u"muzi BASE DUO/UNO"_s, flagship) },
            { 94, row(u"Heltec MeshPocket"_s, flagship) },
            { 95, row(u"Seeed SenseCAP Solar Node"_s, flagship) },
            { 96, row(u"NomadStar Meteor Pro"_s, flagship) },
            { 99, row(u"Seeed Wio Tracker L1"_s, flagship) },
            { 100, row(u"Seeed Wio Tracker L1 E-Ink"_s, flagship) },
            { 101, row(u"muzi R1 Neo"_s, flagship) },
            { 102, row(u"LILYGO T-Deck Pro"_s, flagship) },
            { 103, row(u"LILYGO T-LoRa Pager"_s, flagship) },
            { 105, row(u"RAK WisMesh Tag"_s, flagship) },
            { 107, row(u"ThinkNode M5"_s, flagship) },
            { 108, row(u"Heltec MeshSolar"_s, flagship) },
            { 109, row(u"LILYGO T-Echo Lite"_s, flagship) },
            { 110, row(u"Heltec V4"_s, flagship) },
            { 111, row(u"M5Stack Unit C6L"_s, niche) },
            { 112, row(u"Cardputer Mesh Kit"_s, niche) },
            { 113, row(u"Heltec Wireless Tracker V2"_s, flagship) },
            { 114, row(u"T-Watch Ultra"_s, niche) },
            { 115, row(u"ThinkNode M3"_s, flagship) },
            { 116, row(u"RAK WisMesh Tap V2"_s, flagship) },
            { 117, row(u"RAK3401 1W"_s, flagship) },
            { 118, row(u"RAK6421 Hat+"_s, niche) },
            { 119, row(u"ThinkNode M4"_s, flagship) },
            { 120, row(u"ThinkNode M6"_s, flagship) },
            { 121, row(u"Elecrow Meshstick 1262"_s, niche) },
            { 122, row(u"LilyGo T-Beam 1W"_s, flagship) },
            { 123, row(u"LilyGo T5 E-paper S3 Pro"_s, niche) },
            { 124, row(u"LilyGo T-Beam BPF"_s, flagship) },
            { 125, row(u"LilyGo Mini E-paper S3"_s, niche) },
            { 127, row(u"Heltec Mesh Node T096"_s, flagship) },
            { 128, row(u"Seeed MeshTracker X1"_s, flagship) },
            { 129, row(u"ThinkNode M7"_s, flagship) },
            { 130, row(u"Elecrow ThinkNode M8"_s, flagship) },
            { 131, row(u"Elecrow ThinkNode M9"_s, flagship) },
            { 133, row(u"Heltec Mesh Node T1"_s, flagship) },
            { 134, row(u"Station G3"_s, flagship) },
            { 136, row(u"LilyGo T-Echo-Card"_s, flagship) },
            { 139, row(u"Heltec MeshTower V2"_s, flagship) },
            { 140, row(u"Meshnology W10"_s, flagship) },
            { 141, row(u"Heltec RC32"_s, niche) },
            { 142, row(u"Heltec RC52"_s, niche) },
            { 143, row(u"Heltec RCC6"_s, niche) },
            { 144, row(u"Seeed Wio Tracker L1 Pro 1W"_s, flagship) },
            { 145, row(u"Meshnology W12"_s, flagship) },
        };
    }

    // Gives every entry a level that has texts: 2 becomes niche, while 4, -1 and a missing row all
    // become discontinued.
    SupportLevel levelOf(const std::optional<HardwareInfo>& entry)
    {
        // The entry comes from the caller and need not be a catalog row, so its level is checked
        // before the cast. The upper bound is the last level; a new level after legacy has to move
        // it.
        if (!entry || entry->level < 0 || entry->level > legacy)
            return SupportLevel::discontinued;
        return static_cast<SupportLevel>(entry->level);
    }

} // namespace

// The switch has no default, so compilers that check enum switches can warn when a new level lacks
// a heading.
QString supportLevelSectionTitle(SupportLevel level)
{
    switch (level) {
    case SupportLevel::discontinued:
        return u"Снято с поддержки"_s;
    case SupportLevel::flagship:
        return u"Поддерживаемое устройство"_s;
    case SupportLevel::niche:
        return u"Нишевое устройство"_s;
    case SupportLevel::legacy:
        return u"Устаревшее устройство"_s;
    }
    // Reached only by a value cast from a number that no enumerator has; the heading is then
    // empty.
    return {};
}

// In case order the sentences say: no more support or firmware updates; all features, in active
// development; supported and updated, but a specialised form factor; still updated, though some
// features may be unavailable. Each must agree with the heading for the same level.
QString supportLevelDescription(SupportLevel level)
{
    switch (level) {
    case SupportLevel::discontinued:
        return u"Устройство больше не поддерживается и не получает обновлений прошивки."_s;
    case SupportLevel::flagship:
        return u"Все функции, активная разработка."_s;
    case SupportLevel::niche:
        return u"Поддерживается, прошивка обновляется; специализированный форм-фактор."_s;
    case SupportLevel::legacy:
        return u"Прошивка ещё обновляется, но часть функций может быть недоступна."_s;
    }
    return {};
}

// Initialisation of a local static is thread-safe, so the first calls may come from several
// threads at once. The reference stays valid until the program's static objects are destroyed.
const QMap<int, HardwareInfo>& hardwareCatalog()
{
    static const QMap<int, HardwareInfo> catalog = buildCatalog();
    return catalog;
}

std::optional<HardwareInfo> hardwareInfo(qint64 model)
{
    // Checked before narrowing to int: 4294967333 is 2^32 + 37 and would otherwise wrap to 37 and
    // find the Linux-native row.
    if (model < std::numeric_limits<int>::min() || model > std::numeric_limits<int>::max())
        return std::nullopt;
    const auto& catalog = hardwareCatalog();
    // Searching for the row keeps an unknown model apart from a known one; QMap's value() would
    // return a default row with level 0 and an empty name.
    const auto found = catalog.constFind(int(model));
    if (found == catalog.cend())
        return std::nullopt;
    return *found;
}

// The catalog name wins over the schema name, so model 9 reads "RAK WisBlock 4631". The result is
// never empty for a listed model, as each row has a name.
QString hardwareName(qint64 model)
{
    if (const auto entry = hardwareInfo(model))
        return entry->name;
    // hardwareInfo() returns none both for an unlisted model and for one outside int, so the range
    // is tested again before this cast. 5000000000 skips the schema and is shown as digits.
    if (model >= std::numeric_limits<int>::min() && model <= std::numeric_limits<int>::max()) {
        if (const auto value = proto::valueOf<meshtastic::HardwareModel>(int(model)))
            return proto::nameOf(*value);
    }
    // Formats the full 64-bit number, so a negative or oversized model is shown uncut.
    return QString::number(model);
}

// A model without a row and a row without pictures give the same empty list, so callers cannot
// tell them apart here.
QStringList hardwareImageAssets(qint64 model)
{
    QStringList assets;
    if (const auto entry = hardwareInfo(model)) {
        for (const QString& image : entry->images)
            assets.append(u"assets/hw/"_s + image);
    }
    return assets;
}

// The model number is tested before the entry, so 37 gets the community heading even when the
// entry is none. Nothing checks that the entry belongs to the model; passing the matching row is
// up to the caller.
QString hardwareSectionTitle(qint64 model, const std::optional<HardwareInfo>& entry)
{
    if (model == linuxNativeModel)
        return u"Устройство сообщества"_s;
    // For model 4 the row's level is 3, legacy, which gives "Устаревшее устройство".
    return supportLevelSectionTitle(levelOf(entry));
}

// Makes the same choice in the same order as hardwareSectionTitle(); a special case added to only
// one of them would put a heading above a sentence that does not fit it.
QString hardwareDescription(qint64 model, const std::optional<HardwareInfo>& entry)
{
    if (model == linuxNativeModel)
        return u"Linux-устройство, поддерживается сообществом."_s;
    return supportLevelDescription(levelOf(entry));
}

} // namespace korvane
