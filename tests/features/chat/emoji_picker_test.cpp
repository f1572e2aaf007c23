// The emoji picker's catalogue and grid: every fully-qualified emoji of the system's Unicode
// data kept, by category, toned forms under their base; the Russian search over names and
// keywords; only what the emoji service can draw offered, its answers asked once.

#include "features/chat/emoji_catalog.h"
#include "features/chat/emoji_picker_model.h"

#include "support/fake_emoji_support.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    QStringList pickerShown(const EmojiPickerModel& model)
    {
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.emojiAt(row);
        return shown;
    }

    QStringList catalogFound(const QString& query)
    {
        QStringList found;
        for (const int position : EmojiCatalog::search(query))
            found << EmojiCatalog::emoji()[position].text;
        return found;
    }

    TEST(EmojiCatalogTest, HoldsEveryFullyQualifiedEmojiByCategory)
    {
        QFile data(QString::fromUtf8(KORVANE_EMOJI_TEST));
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        int fullyQualified = 0;
        while (!data.atEnd()) {
            if (data.readLine().contains("; fully-qualified"))
                ++fullyQualified;
        }
        EXPECT_EQ(EmojiCatalog::sequenceCount(), fullyQualified);

        QStringList labels;
        for (const EmojiCatalog::Category& category : EmojiCatalog::categories())
            labels << category.label;
        EXPECT_EQ(labels,
            (QStringList { u"Смайлы и эмоции"_s, u"Люди"_s, u"Животные и природа"_s,
                u"Еда и напитки"_s, u"Путешествия и места"_s, u"Занятия"_s, u"Предметы"_s,
                u"Символы"_s, u"Флаги"_s }));
        EXPECT_EQ(EmojiCatalog::emoji().first().text, u"😀"_s);

        // Toned forms hang under their base, which may carry U+FE0F where they do not.
        for (const EmojiCatalog::Emoji& emoji : EmojiCatalog::emoji()) {
            if (emoji.text == u"👍"_s) {
                EXPECT_EQ(emoji.tones,
                    (QStringList { u"👍🏻"_s, u"👍🏼"_s, u"👍🏽"_s, u"👍🏾"_s,
                        u"👍🏿"_s }));
                EXPECT_EQ(emoji.name, u"большой палец вверх"_s);
            }
            if (emoji.text == QString::fromUcs4(U"\u261D\uFE0F"))
                EXPECT_EQ(emoji.tones.value(0), QString::fromUcs4(U"\u261D\U0001F3FB"));
            // The bare skin tones and hair styles are not emoji of their own.
            EXPECT_NE(emoji.text, QString::fromUcs4(U"\U0001F3FB"));
            EXPECT_NE(emoji.text, QString::fromUcs4(U"\U0001F9B0"));
        }
    }

    TEST(EmojiCatalogTest, SearchesRussianNamesAndKeywords)
    {
        const struct {
            QString query;
            QString expected;
        } finds[] = {
            { u"огонь"_s, u"🔥"_s },
            { u"ОгОнЬ"_s, u"🔥"_s },
            { u"сердце"_s, QString::fromUcs4(U"\u2764\uFE0F") },
            // "ё" and "е" are one letter to the search.
            { u"ёлка"_s, u"🎄"_s },
            { u"  новогодняя   елка "_s, u"🎄"_s },
            // A flag's country is named only by its spoken name.
            { u"россия"_s, u"🇷🇺"_s },
        };
        for (const auto& find : finds) {
            SCOPED_TRACE(find.query.toStdString());
            EXPECT_TRUE(catalogFound(find.query).contains(find.expected));
        }
        const QString nothing[]
            = { QString(), u"   "_s, u"!?!?,,;;"_s, QString(1000, u'ж'), u"<b>огонь</b>"_s };
        for (const QString& query : nothing)
            EXPECT_TRUE(EmojiCatalog::search(query).isEmpty()) << query.left(20).toStdString();
    }

    TEST(EmojiPickerModelTest, OffersOnlyDrawableEmojiAndAsksOnce)
    {
        test::FakeEmojiSupport support;
        support.refused = { u"🔥"_s, u"👍🏽"_s, u"😀"_s, u"🎄"_s };
        EmojiPickerModel model;
        QSignalSpy checked(&support, &EmojiSupport::checked);
        model.setEmojiSupport(&support);
        ASSERT_TRUE(checked.wait(10000));

        // Smileys first, without the refused grinning face.
        EXPECT_EQ(model.category(), 0);
        EXPECT_FALSE(pickerShown(model).contains(u"😀"_s));
        EXPECT_EQ(pickerShown(model).first(), u"😃"_s);

        // Refused in the grid and in search alike.
        model.setSearchText(u"огонь"_s);
        EXPECT_TRUE(model.isSearching());
        EXPECT_FALSE(pickerShown(model).contains(u"🔥"_s));
        EXPECT_TRUE(pickerShown(model).contains(u"❤️‍🔥"_s));
        model.setSearchText(u"новогодняя ёлка"_s);
        EXPECT_FALSE(pickerShown(model).contains(u"🎄"_s));
        model.setSearchText(u"жжжжжж"_s);
        EXPECT_TRUE(model.isSearching());
        EXPECT_EQ(model.count(), 0);
        for (int category = 0; category < model.categories().size(); ++category) {
            model.setSearchText({});
            model.setCategory(category);
            EXPECT_FALSE(pickerShown(model).contains(u"🔥"_s));
        }

        // Tones: the base first, then the drawable toned forms; a choice of one gives the toned
        // sequence.
        model.setSearchText(u"большой палец вверх"_s);
        const int thumb = int(pickerShown(model).indexOf(u"👍"_s));
        ASSERT_GE(thumb, 0);
        EXPECT_EQ(model.tonesOf(thumb),
            (QStringList { u"👍"_s, u"👍🏻"_s, u"👍🏼"_s, u"👍🏾"_s, u"👍🏿"_s }));
        EXPECT_EQ(model.data(model.index(thumb), EmojiPickerModel::HasTonesRole).toBool(), true);
        EXPECT_TRUE(model.tonesOf(-1).isEmpty());
        EXPECT_TRUE(model.tonesOf(model.count()).isEmpty());

        // Every sequence was asked about once; opening again asks nothing more.
        EXPECT_EQ(support.asked(), EmojiCatalog::sequenceCount());
        model.reload();
        EmojiPickerModel again;
        again.setEmojiSupport(&support);
        EXPECT_FALSE(again.isLoading());
        EXPECT_EQ(support.asked(), EmojiCatalog::sequenceCount());
    }

    // The fonts are asked on a worker thread, never on the UI thread: checked once after the
    // start, the first opening only looks the answers up; a picker opened before the check has
    // ended shows nothing, busy, and fills in when it ends.
    TEST(EmojiPickerModelTest, TheFontsAreAskedOffTheUiThread)
    {
        for (const bool checkedAtStart : { true, false }) {
            SCOPED_TRACE(checkedAtStart ? "checked after the start" : "opened during the check");
            test::FakeEmojiSupport support;
            support.refused = { u"😀"_s };
            QSignalSpy checked(&support, &EmojiSupport::checked);
            if (checkedAtStart) {
                EmojiPickerModel::prepare(support);
                ASSERT_TRUE(checked.wait(10000));
            }
            EmojiPickerModel model;
            QSignalSpy loading(&model, &EmojiPickerModel::loadingChanged);
            model.setEmojiSupport(&support);
            if (!checkedAtStart) {
                EXPECT_TRUE(model.isLoading());
                EXPECT_EQ(model.count(), 0);
                model.setSearchText(u"огонь"_s);
                EXPECT_EQ(model.count(), 0);
                model.setSearchText({});
                ASSERT_TRUE(checked.wait(10000));
            }
            EXPECT_EQ(loading.size(), checkedAtStart ? 0 : 2);
            EXPECT_FALSE(model.isLoading());
            EXPECT_EQ(pickerShown(model).first(), u"😃"_s);
            EXPECT_GT(model.count(), 100);
            EXPECT_EQ(support.asked(), EmojiCatalog::sequenceCount());
            EXPECT_EQ(support.askedElsewhere(), support.asked());

            // A second check is never started.
            EmojiPickerModel::prepare(support);
            model.reload();
            QCoreApplication::processEvents();
            EXPECT_FALSE(model.isLoading());
            EXPECT_EQ(checked.size(), 1);
            EXPECT_EQ(support.asked(), EmojiCatalog::sequenceCount());
        }
    }

} // namespace
} // namespace korvane
