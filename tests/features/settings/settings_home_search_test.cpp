// The settings search and its index: ranking, normalisation, dropping, ties and duplicates over
// small tables of entries, hostile queries, and the index itself (pages, application items and
// the fields of every radio section). Also the settings home's link cards and the mirror row.

#include "data/settings/section_entry.h"
#include "data/settings/settings_search.h"
#include "features/settings/home/settings_home_results_model.h"
#include "features/settings/home/settings_index.h"
#include "features/settings/home/settings_page_model.h"
#include "features/settings/section/config_section_spec.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    SettingsEntry homePage(const QString& title, const QString& route)
    {
        return SettingsEntry { title, route };
    }

    SettingsEntry homeField(const QString& title, const QString& route, const QString& path,
        std::optional<QString> hint = std::nullopt)
    {
        return SettingsEntry { title, route, path, std::move(hint) };
    }

    QStringList titlesOf(const QList<SettingsEntry>& entries)
    {
        QStringList titles;
        for (const SettingsEntry& entry : entries)
            titles << entry.title;
        return titles;
    }

    // Every kind of match, listed so that index order differs from the ranking:
    //   "Регион" holds "lora" only in its path: 3 + 1 = 4;
    //   "Шифрование" only in its hint: 3 + 1 = 4 (after "Регион": equal scores keep index order);
    //   "Floral" inside a word of its title: 1 + 1 = 2;
    //   "LoRa регион" at the start of its title: 0 + 1 = 1;
    //   "Сеть и lorawan" at the start of a later word: 0 + 1 = 1 (after "LoRa регион");
    //   the page "LoRa": 0.
    const QList<SettingsEntry> rankedEntries = {
        homeField(u"Регион"_s, u"lora"_s, u"Настройка LoRa"_s),
        homeField(u"Шифрование"_s, u"security"_s, u"Безопасность"_s, u"ключ для LoRa"_s),
        homeField(u"Floral"_s, u"display"_s, u"Экран"_s),
        homeField(u"LoRa регион"_s, u"network"_s, u"Сеть"_s),
        homeField(u"Сеть и LoRaWAN"_s, u"network"_s, u"Сеть"_s),
        homePage(u"LoRa"_s, u"lora"_s),
        homeField(u"Яркость"_s, u"display"_s, u"Экран"_s),
    };

    TEST(SettingsSearchTest, RanksTitleStartsThenInsideThenPathAndHint)
    {
        EXPECT_EQ(titlesOf(searchSettings(rankedEntries, u"lora"_s)),
            QStringList({ u"LoRa"_s, u"LoRa регион"_s, u"Сеть и LoRaWAN"_s, u"Floral"_s,
                u"Регион"_s, u"Шифрование"_s }));
    }

    struct SearchCase {
        const char* name;
        QList<SettingsEntry> entries;
        QString query;
        QStringList titles;
    };

    class SettingsSearchCases : public ::testing::TestWithParam<SearchCase> { };

    TEST_P(SettingsSearchCases, FindsWhatItShould)
    {
        const SearchCase& c = GetParam();
        EXPECT_EQ(titlesOf(searchSettings(c.entries, c.query)), c.titles);
    }

    const QList<SettingsEntry> yoEntries = {
        homeField(u"Тёмная тема"_s, u"app"_s, u"Приложение"_s),
        homeField(u"Темп передачи"_s, u"lora"_s, u"Настройка LoRa"_s),
        homePage(u"Сохраненные сообщения"_s, u"canned-messages"_s),
    };

    const QList<SettingsEntry> accentEntries = {
        homeField(u"Цвет акцента"_s, u"app"_s, u"Приложение › Оформление"_s),
        homeField(u"Тема"_s, u"app"_s, u"Приложение › Оформление"_s,
            u"Система, светлая, тёмная или чёрная (OLED)"_s),
    };

    const QList<SettingsEntry> duplicateEntries = {
        homeField(u"Включено"_s, u"mqtt"_s, u"MQTT › Основное"_s, u"брокер"_s),
        homeField(u"Включено"_s, u"mqtt"_s, u"MQTT"_s),
        homeField(u"Включено"_s, u"serial"_s, u"Последовательный порт"_s),
        // A field named like its page: the page (no path, 1 less) ranks better.
        homeField(u"TAK"_s, u"tak"_s, u"TAK"_s),
        homePage(u"TAK"_s, u"tak"_s),
    };

    INSTANTIATE_TEST_SUITE_P(Table, SettingsSearchCases,
        ::testing::Values(
            SearchCase { "yo in the query finds ye", yoEntries, u"сохранённые"_s,
                { u"Сохраненные сообщения"_s } },
            SearchCase { "ye in the query finds yo", yoEntries, u"темная"_s, { u"Тёмная тема"_s } },
            SearchCase { "yo in the query finds yo", yoEntries, u"ТЁМН"_s, { u"Тёмная тема"_s } },
            SearchCase { "case makes no difference", yoEntries, u"сОХРАНЕННЫЕ"_s,
                { u"Сохраненные сообщения"_s } },
            SearchCase { "a prefix of two titles", yoEntries, u"тем"_s,
                { u"Тёмная тема"_s, u"Темп передачи"_s } },
            SearchCase { "a later word's start costs nothing", accentEntries, u"акц"_s,
                { u"Цвет акцента"_s } },
            SearchCase { "inside a word", accentEntries, u"цента"_s,
                { u"Цвет акцента"_s } },
            // "Тема" matches "тема" at its start and "чёрная" only in its hint: 0 + 3 + 1 = 4;
            // "Цвет акцента" does not hold "черная" anywhere and is dropped.
            SearchCase { "a hint-only token", accentEntries, u"тема черная"_s, { u"Тема"_s } },
            SearchCase { "one unmatched token drops the entry", accentEntries,
                u"тема фиолетовая"_s, {} },
            SearchCase { "tokens in any order", accentEntries, u"оформление цвет"_s,
                { u"Цвет акцента"_s } },
            SearchCase { "the same route and title once, at the better rank", duplicateEntries,
                u"включено"_s, { u"Включено"_s, u"Включено"_s } },
            SearchCase { "white space only", accentEntries, u" \t\n\u00A0 "_s, {} },
            SearchCase { "empty", accentEntries, QString(), {} },
            SearchCase { "pattern characters are plain text", accentEntries, u"(.*["_s, {} },
            SearchCase { "a backslash escape is plain text", accentEntries, u"\\s"_s, {} },
            SearchCase { "emoji only", accentEntries, u"😀🎉"_s, {} },
            SearchCase { "markup is plain text", accentEntries, u"<b>тема</b>"_s, {} }),
        [](const ::testing::TestParamInfo<SearchCase>& info) {
            std::string name = info.param.name;
            for (char& c : name) {
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    c = '_';
            }
            return name;
        });

    TEST(SettingsSearchTest, DuplicatesKeepTheBetterRankedOne)
    {
        // Equal scores: the first of the two mqtt entries is kept; the serial one is another
        // route and stays.
        const QList<SettingsEntry> found = searchSettings(duplicateEntries, u"включено"_s);
        ASSERT_EQ(found.size(), 2);
        EXPECT_EQ(found.at(0).path, u"MQTT › Основное"_s);
        EXPECT_EQ(found.at(1).route, u"serial"_s);

        // The page scores 0, the field of the same title 1: only the page is listed.
        const QList<SettingsEntry> tak = searchSettings(duplicateEntries, u"tak"_s);
        ASSERT_EQ(tak.size(), 1);
        EXPECT_FALSE(tak.at(0).path);

        const QList<SettingsEntry> byHint = searchSettings(duplicateEntries, u"включено брокер"_s);
        ASSERT_EQ(byHint.size(), 1);
        EXPECT_EQ(byHint.at(0).path, u"MQTT › Основное"_s);
    }

    TEST(SettingsSearchTest, NormalisesFullyAndKeepsOtherLetters)
    {
        EXPECT_EQ(_norm(u"ЁЛКА Ёж"_s), u"елка еж"_s);
        EXPECT_EQ(_norm(u"LoRa"_s), u"lora"_s);
        EXPECT_EQ(settingsPathSeparator(), u" \u203A "_s);
    }

    TEST(SettingsSearchTest, AHugeQueryIsHandledAsText)
    {
        const QString huge = QString(10 * 1024, u'я');
        EXPECT_TRUE(searchSettings(settingsIndex(), huge).isEmpty());
        EXPECT_TRUE(searchSettings(settingsIndex(), u"(.*[ "_s.repeated(2000)).isEmpty());
    }

    // --- the index

    TEST(SettingsIndexTest, ListsThePagesThenTheApplicationItems)
    {
        const QList<SettingsEntry>& index = settingsIndex();
        EXPECT_EQ(&index, &settingsIndex());
        ASSERT_GT(index.size(), 37);

        const QStringList routes = {
            u"app"_s, u"data"_s, u"mirror"_s, u"message-filter"_s, u"lora"_s, u"channels"_s,
            u"security"_s, u"user"_s, u"bluetooth"_s, u"device"_s, u"position"_s, u"power"_s,
            u"network"_s, u"display"_s, u"mqtt"_s, u"serial"_s, u"external-notification"_s,
            u"store-forward"_s, u"range-test"_s, u"telemetry"_s, u"canned-messages"_s, u"audio"_s,
            u"remote-hardware"_s, u"neighbor-info"_s, u"ambient-lighting"_s,
            u"detection-sensor"_s, u"pax-counter"_s, u"tak"_s, u"traffic-management"_s,
            u"admin"_s, u"backup"_s, u"report"_s
        };
        ASSERT_EQ(routes.size(), 32);
        for (int i = 0; i < 32; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(index.at(i).route, routes.at(i));
            EXPECT_FALSE(index.at(i).path);
            EXPECT_FALSE(index.at(i).hint);
        }
        EXPECT_EQ(index.at(0).title, u"Приложение"_s);
        EXPECT_EQ(index.at(4).title, u"LoRa"_s);
        EXPECT_EQ(index.at(31).title, u"Отправить отчёт разработчику"_s);

        const QList<SettingsEntry> app = index.mid(32, 5);
        EXPECT_EQ(titlesOf(app),
            QStringList({ u"Тема"_s, u"Цвет акцента"_s, u"Обращения ко мне"_s,
                u"Ориентация экрана"_s, u"Кэш карты"_s }));
        for (const SettingsEntry& entry : app)
            EXPECT_EQ(entry.route, u"app"_s);
        EXPECT_EQ(app.at(0).path, u"Приложение › Оформление"_s);
        EXPECT_EQ(app.at(0).hint, u"Система, светлая, тёмная или чёрная (OLED)"_s);
        EXPECT_EQ(app.at(1).hint, std::nullopt);
        EXPECT_EQ(app.at(3).path, u"Приложение"_s);
        EXPECT_EQ(app.at(4).path, u"Приложение › Карта"_s);
    }

    TEST(SettingsIndexTest, ListsEveryFieldOfTheSectionsInRouteOrder)
    {
        const QList<SettingsEntry>& index = settingsIndex();
        const DeviceCaps caps = settingsIndexCaps();
        EXPECT_EQ(caps.firmware, u"99.0.0"_s);
        EXPECT_TRUE(caps.hasWifi && caps.hasEthernet);
        EXPECT_EQ(caps.xeddsa, true);

        qsizetype at = 37;
        QStringList order;
        for (const ConfigSectionSpec& spec : ConfigSectionSpec::all()) {
            order << spec.routeKey;
            for (const auto& field : spec.entry->fields(caps)) {
                ASSERT_LT(at, index.size());
                const SettingsEntry& entry = index.at(at++);
                SCOPED_TRACE(entry.title.toStdString());
                EXPECT_EQ(entry.title, field->label());
                EXPECT_EQ(entry.route, spec.routeKey);
                EXPECT_EQ(entry.hint, field->help());
                EXPECT_EQ(entry.path,
                    field->group() ? spec.title + u" › "_s + *field->group() : spec.title);
            }
        }
        EXPECT_EQ(at, index.size());
        EXPECT_EQ(order,
            QStringList({ u"lora"_s, u"device"_s, u"position"_s, u"power"_s, u"network"_s,
                u"bluetooth"_s, u"security"_s, u"serial"_s, u"external-notification"_s,
                u"store-forward"_s, u"range-test"_s, u"telemetry"_s, u"canned-messages"_s,
                u"audio"_s, u"remote-hardware"_s, u"neighbor-info"_s, u"ambient-lighting"_s,
                u"detection-sensor"_s, u"pax-counter"_s, u"tak"_s, u"traffic-management"_s,
                u"mqtt"_s, u"display"_s }));
    }

    TEST(SettingsIndexTest, LoraFindsThePageFirstAndTheOrientationItemIsThere)
    {
        const QList<SettingsEntry> found = searchSettings(settingsIndex(), u"LORA"_s);
        ASSERT_FALSE(found.isEmpty());
        EXPECT_EQ(found.first().title, u"LoRa"_s);
        EXPECT_FALSE(found.first().path);
        // The LoRa section's fields follow, found by their path.
        qsizetype loraFields = 0;
        for (const SettingsEntry& entry : found) {
            if (entry.route == u"lora"_s && entry.path)
                ++loraFields;
        }
        EXPECT_GT(loraFields, 10);

        const QList<SettingsEntry> orientation
            = searchSettings(settingsIndex(), u"ориентация экрана"_s);
        ASSERT_FALSE(orientation.isEmpty());
        EXPECT_EQ(orientation.first().title, u"Ориентация экрана"_s);
        EXPECT_EQ(orientation.first().path, u"Приложение"_s);
        EXPECT_EQ(orientation.first().route, u"app"_s);
    }

    // --- the home page's view model

    TEST(SettingsPageModelTest, SixCardsOf33RowsWithTheirLocations)
    {
        const QVariantList cards = SettingsPageModel::cards();
        ASSERT_EQ(cards.size(), 6);
        QStringList titles;
        QStringList locations;
        int rows = 0;
        for (const QVariant& card : cards) {
            titles << card.toMap().value(u"title"_s).toString();
            for (const QVariant& row : card.toMap().value(u"rows"_s).toList()) {
                ++rows;
                const QVariantMap map = row.toMap();
                EXPECT_FALSE(map.value(u"icon"_s).toString().isEmpty());
                locations << (map.value(u"location"_s).toString().isEmpty()
                        ? u"action:"_s + map.value(u"action"_s).toString()
                        : map.value(u"location"_s).toString());
            }
        }
        EXPECT_EQ(rows, 33);
        EXPECT_EQ(titles,
            QStringList({ QString(), u"Настройка радио"_s, u"Конфигурация устройства"_s,
                u"Конфигурация модуля"_s, u"Обслуживание"_s, u"Поддержка"_s }));
        EXPECT_EQ(locations.first(), u"/settings/app"_s);
        EXPECT_EQ(locations.at(3), u"/settings/mirror"_s);
        EXPECT_EQ(locations.at(31), u"/settings/report"_s);
        EXPECT_EQ(locations.last(), u"action:hardwareIds"_s);
        // Every page of the index has its row.
        for (int i = 0; i < 32; ++i)
            EXPECT_TRUE(locations.contains(u"/settings/"_s + settingsIndex().at(i).route))
                << settingsIndex().at(i).route.toStdString();
    }

    struct MirrorCase {
        const char* name;
        std::optional<MirrorConfig> config;
        QString text;
    };

    TEST(SettingsPageModelTest, TheMirrorRowsText)
    {
        const MirrorCase cases[] = {
            { "loading", std::nullopt, u"выкл."_s },
            { "off", MirrorConfig { false, u"https://mirror.example.org"_s }, u"выкл."_s },
            { "on", MirrorConfig { true, u"https://mirror.example.org/path?q=1"_s },
                u"mirror.example.org"_s },
            { "on without a scheme", MirrorConfig { true, u"  mesh.example.net:8443 "_s },
                u"mesh.example.net"_s },
            { "does not normalise", MirrorConfig { true, u"ftp://mirror.example.org"_s }, {} },
            { "markup", MirrorConfig { true, u"<b>mirror</b>"_s }, {} },
            { "empty", MirrorConfig { true, QString() }, {} },
        };
        for (const MirrorCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(SettingsPageModel::mirrorTrailing(c.config), c.text);
        }
    }

    TEST(SettingsPageModelTest, TheQueryDecidesBetweenHomeAndResults)
    {
        SettingsPageModel model;
        QSignalSpy searching(&model, &SettingsPageModel::searchingChanged);
        EXPECT_FALSE(model.isSearching());
        EXPECT_EQ(model.mirrorText(), u"выкл."_s);

        model.setQuery(u"   "_s);
        EXPECT_FALSE(model.isSearching());
        EXPECT_FALSE(model.nothingFound());
        EXPECT_EQ(model.results()->count(), 0);
        EXPECT_EQ(searching.count(), 0);

        model.setQuery(u" lora "_s);
        EXPECT_TRUE(model.isSearching());
        ASSERT_GT(model.results()->count(), 1);
        const QModelIndex first = model.results()->index(0);
        EXPECT_EQ(first.data(SettingsHomeResultsModel::TitleRole), u"LoRa"_s);
        EXPECT_EQ(first.data(SettingsHomeResultsModel::PathRole), QString());
        EXPECT_EQ(first.data(SettingsHomeResultsModel::LocationRole), u"/settings/lora"_s);

        model.setQuery(u"zzzz-nothing"_s);
        EXPECT_TRUE(model.nothingFound());
        EXPECT_EQ(model.results()->count(), 0);

        model.clear();
        EXPECT_FALSE(model.isSearching());
        EXPECT_FALSE(model.nothingFound());
        EXPECT_EQ(searching.count(), 2);
    }

} // namespace
} // namespace korvane
