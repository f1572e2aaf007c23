/*
 * Checks how field specs turn raw input into stored values, and how they decide on validity,
 * visibility and choices. Normalization cases are rows of a table, each with a field, an input and
 * the expected outcome, and one shared helper runs them. The other tests build small fields in
 * place and feed them a map of values, as a settings screen would. Interval labels are checked
 * here too, because they supply the texts of choice options.
 */
#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/double_field_spec.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/intervals.h"
#include "data/settings/pin_list_field_spec.h"
#include "data/settings/text_field_spec.h"

#include "support/test_support.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // NaN compares unequal to everything, itself included, so a plain clamp by comparison would
    // let it through. Number fields therefore have to refuse it explicitly.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // The key doubles as the label because these tests look only at the key, which also names the
    // field's entry in a value map.
    FieldBase base(const QString& key) { return { .key = key, .label = key }; }

    // What a field made of an input: refused, or the stored value with its type.
    struct Stored {
        // A separate flag is needed because an empty QVariant alone could not tell a refusal from
        // an accepted value that happens to be empty.
        bool refused = false;
        QVariant value {};
    };

    Stored refused() { return { true, {} }; }
    Stored stored(QVariant value) { return { false, std::move(value) }; }

    struct NormalizeCase {
        const char* name;
        std::shared_ptr<const FieldSpec> field;
        QVariant input;
        Stored expected;
    };

    // The ASSERT leaves only this helper, so after a failed row the calling loop still goes on to
    // the next one. The trace adds the row's name to each failure message.
    void expectNormalized(const NormalizeCase& c)
    {
        SCOPED_TRACE(c.name);
        const std::optional<QVariant> result = c.field->normalize(c.input);
        ASSERT_EQ(!result.has_value(), c.expected.refused);
        // A refusal that was expected ends here; going on would dereference an empty optional.
        if (!result)
            return;
        // The canonical type, not only an equal number: an integer field never holds a double.
        EXPECT_EQ(result->metaType(), c.expected.value.metaType()) << result->metaType().name();
        // The type has to be checked as well, since QVariant equality converts between numeric
        // types and would accept a double 3.0 where qint64 3 is required.
        EXPECT_EQ(*result, c.expected.value) << result->toString().toStdString();
    }

    // 😀 takes four UTF-8 bytes (a surrogate pair in UTF-16); а takes two.
    const QString emoji = u"\U0001F600"_s;

    TEST(FieldSpecTest, TextKeepsWholeCodePointsWithinTheByteLimit)
    {
        // The limit of 11 counts UTF-8 bytes, not characters. "Приветик" needs 16 bytes: five
        // letters take 10, a sixth would make 12, so "Приве" remains and one byte stays unused.
        // Ten digits plus the emoji make 14, and dropping the whole emoji leaves 10, while seven
        // digits plus the emoji make exactly 11 and stay.
        const auto text = std::make_shared<TextFieldSpec>(base(u"name"_s), 11);
        // Half of a surrogate pair has no valid UTF-8 form. It is counted as 3 bytes, so 8 digits
        // plus it make 11 and fit, while 9 digits plus it make 12 and lose it.
        const QString lone = QString(QChar(0xD800));
        const std::array cases {
            NormalizeCase { "short text unchanged", text, u"Base"_s, stored(u"Base"_s) },
            NormalizeCase { "exactly 11 bytes", text, u"12345678901"_s, stored(u"12345678901"_s) },
            NormalizeCase { "12 bytes lose the last code point", text, u"123456789012"_s,
                stored(u"12345678901"_s) },
            NormalizeCase { "emoji crossing the limit goes whole", text, u"1234567890"_s + emoji,
                stored(u"1234567890"_s) },
            NormalizeCase {
                "emoji that fits stays", text, u"1234567"_s + emoji, stored(u"1234567"_s + emoji) },
            NormalizeCase {
                "Cyrillic is cut between letters", text, u"Приветик"_s, stored(u"Приве"_s) },
            NormalizeCase { "a lone surrogate counts 3 bytes and fits", text, u"12345678"_s + lone,
                stored(u"12345678"_s + lone) },
            NormalizeCase { "a lone surrogate over the limit", text, u"123456789"_s + lone,
                stored(u"123456789"_s) },
            NormalizeCase { "empty text", text, QString(), stored(QString()) },
            NormalizeCase { "a number is not a text", text, QVariant(5), refused() },
            NormalizeCase { "no value", text, QVariant(), refused() },
        };
        for (const NormalizeCase& c : cases)
            expectNormalized(c);
    }

    TEST(FieldSpecTest, NumbersBecomeCanonicalAndClampedOrAreRefused)
    {
        // The narrow range of 1 to 7 makes clamping visible at both ends: 0 becomes 1 and 100
        // becomes 7.
        const auto hops = std::make_shared<IntFieldSpec>(base(u"hopLimit"_s), 1, 7);
        // The upper bound is the largest unsigned 32-bit number, which a signed 32-bit int cannot
        // hold. The stored type therefore has to be qint64.
        const auto wide = std::make_shared<IntFieldSpec>(base(u"secs"_s), 0, 4294967295LL, u"с"_s);
        const auto freq = std::make_shared<DoubleFieldSpec>(base(u"freq"_s), 0.5, 10.0, u"МГц"_s);
        const auto flag = std::make_shared<BoolFieldSpec>(base(u"flag"_s));
        // With no options at all, 37 is still accepted. Normalizing a choice checks only that the
        // input is a number, so a value unknown to the option list survives.
        const auto pick
            = std::make_shared<ChoiceFieldSpec>(base(u"pick"_s), ChoiceFieldSpec::Options {});
        // Finite numbers out of range are clamped, while NaN, infinities, texts and bools are
        // refused by the integer field. The value 1e300 has to be clamped before it is converted,
        // because casting a double that does not fit an integer type is undefined in C++. Rounding
        // goes to the nearest integer, so 3.5 becomes 4.
        const std::array cases {
            NormalizeCase { "int below the range", hops, QVariant(0), stored(QVariant(qint64(1))) },
            NormalizeCase {
                "int above the range", hops, QVariant(100), stored(QVariant(qint64(7))) },
            NormalizeCase { "int inside", hops, QVariant(qint64(4)), stored(QVariant(qint64(4))) },
            NormalizeCase {
                "a double from a screen", hops, QVariant(3.0), stored(QVariant(qint64(3))) },
            NormalizeCase { "a fraction rounds", hops, QVariant(3.5), stored(QVariant(qint64(4))) },
            NormalizeCase {
                "unsigned above the range", hops, QVariant(9u), stored(QVariant(qint64(7))) },
            NormalizeCase {
                "huge double clamps", hops, QVariant(1e300), stored(QVariant(qint64(7))) },
            NormalizeCase { "int NaN", hops, QVariant(nan), refused() },
            NormalizeCase { "int infinity", hops, QVariant(-inf), refused() },
            NormalizeCase { "int given a text", hops, QVariant(u"5"_s), refused() },
            NormalizeCase { "int given a bool", hops, QVariant(true), refused() },
            NormalizeCase { "unsigned 32-bit maximum", wide, QVariant(4294967295u),
                stored(QVariant(qint64(4294967295LL))) },
            NormalizeCase { "double inside", freq, QVariant(3.25), stored(QVariant(3.25)) },
            NormalizeCase { "double below", freq, QVariant(-1), stored(QVariant(0.5)) },
            NormalizeCase { "double above", freq, QVariant(1e9), stored(QVariant(10.0)) },
            NormalizeCase {
                "an integer into a double field", freq, QVariant(5), stored(QVariant(5.0)) },
            NormalizeCase { "double NaN is refused", freq, QVariant(nan), refused() },
            NormalizeCase { "double +infinity is refused", freq, QVariant(inf), refused() },
            NormalizeCase { "double -infinity is refused", freq, QVariant(-inf), refused() },
            NormalizeCase { "double given a text", freq, QVariant(u"1,5"_s), refused() },
            NormalizeCase { "bool", flag, QVariant(true), stored(QVariant(true)) },
            NormalizeCase { "bool given a number", flag, QVariant(1), refused() },
            NormalizeCase {
                "choice keeps any integer", pick, QVariant(37), stored(QVariant(qint64(37))) },
            NormalizeCase {
                "choice from a screen", pick, QVariant(5.0), stored(QVariant(qint64(5))) },
            NormalizeCase { "choice given a text", pick, QVariant(u"x"_s), refused() },
        };
        for (const NormalizeCase& c : cases)
            expectNormalized(c);
    }

    TEST(FieldSpecTest, PinListsKeepFourPinsWithClampedGpiosAndShortNames)
    {
        // The list is limited to 4 pins and each name to 14 UTF-8 bytes; the options give the pin
        // types.
        const auto pins = std::make_shared<PinListFieldSpec>(base(u"availablePins"_s), 4, 14,
            QList<ChoiceOption> { { u"Чтение"_s, 1 }, { u"Запись"_s, 2 } });
        // Builds pins with gpio 0, 1, 2 and so on, names p0, p1, p2 and types cycling through 0,
        // 1, 2. A shorter list is thus a prefix of a longer one, and many(4) is what many(6) must
        // be cut to.
        auto many = [](int count) {
            QList<RemotePin> list;
            for (int i = 0; i < count; ++i)
                list.append({ i, u"p"_s + QString::number(i), i % 3 });
            return RemotePins(list);
        };
        // Numbers arrive from a screen as doubles and have to become integers. The second map
        // lacks gpio and type, and both are read as 0 instead of causing a refusal.
        const QVariantList fromScreen {
            QVariantMap { { u"gpio"_s, 12.0 }, { u"name"_s, u"Реле"_s }, { u"type"_s, 2.0 } },
            QVariantMap { { u"name"_s, u""_s } },
        };
        // A gpio is clamped to 0..255, so 300 becomes 255 and -3 becomes 0. In "Датчик_двери" the
        // six letters and the underscore take 13 bytes, and the next letter would make 15, so the
        // name ends after the underscore. A missing gpio is tolerated, but one given as text
        // refuses the whole list.
        const std::array cases {
            NormalizeCase { "six pins keep the first four", pins, QVariant::fromValue(many(6)),
                stored(QVariant::fromValue(many(4))) },
            NormalizeCase { "gpio 300 and -3, a 20-byte name", pins,
                QVariant::fromValue(RemotePins(
                    { { 300, u"Датчик_двери"_s, 1 }, { -3, u"12345678901234567890"_s, 2 } })),
                stored(QVariant::fromValue(
                    RemotePins({ { 255, u"Датчик_"_s, 1 }, { 0, u"12345678901234"_s, 2 } }))) },
            NormalizeCase { "a list of maps from a screen", pins, QVariant(fromScreen),
                stored(
                    QVariant::fromValue(RemotePins({ { 12, u"Реле"_s, 2 }, { 0, u""_s, 0 } }))) },
            NormalizeCase { "a map with a text gpio", pins,
                QVariant(QVariantList { QVariantMap { { u"gpio"_s, u"12"_s } } }), refused() },
            NormalizeCase { "not a list", pins, QVariant(4), refused() },
        };
        for (const NormalizeCase& c : cases)
            expectNormalized(c);
        // Value equality: the same pins built again are equal.
        EXPECT_EQ(QVariant::fromValue(many(3)), QVariant::fromValue(many(3)));
        // Without this check an equality that was true for any two lists would pass the one above.
        EXPECT_NE(QVariant::fromValue(many(3)), QVariant::fromValue(many(2)));
    }

    TEST(FieldSpecTest, OnlyTextFieldsValidateAndPredicatesWithoutAnswerCountAsTrue)
    {
        // The validator returns a message for a bad text and nullopt for a good one. Without a
        // validator even an empty text passes.
        const TextFieldSpec required(
            base(u"ssid"_s), 32, false, [](const QString& text) -> std::optional<QString> {
                if (text.isEmpty())
                    return u"Обязательное поле"_s;
                return std::nullopt;
            });
        EXPECT_EQ(required.validate(QString()), u"Обязательное поле"_s);
        EXPECT_EQ(required.validate(u"net"_s), std::nullopt);
        EXPECT_EQ(TextFieldSpec(base(u"x"_s), 4).validate(QString()), std::nullopt);
        // 99 lies outside 0..1 and still raises no complaint: number ranges are enforced by
        // clamping in normalize, not by validate.
        EXPECT_EQ(IntFieldSpec(base(u"n"_s), 0, 1).validate(QVariant(99)), std::nullopt);

        const QVariantMap values { { u"on"_s, true } };
        struct PredicateCase {
            const char* name;
            FieldPredicate predicate;
            bool expected;
        };
        // Only an explicit false hides or disables a field. A predicate that is absent or returns
        // an empty optional counts as true, so a rule that cannot decide leaves the field usable.
        const std::array cases {
            PredicateCase { "none", {}, true },
            PredicateCase {
                "true", [](const QVariantMap& v) { return v.value(u"on"_s).toBool(); }, true },
            PredicateCase { "false", [](const QVariantMap&) { return false; }, false },
            PredicateCase {
                "no answer", [](const QVariantMap&) { return std::optional<bool>(); }, true },
        };
        for (const PredicateCase& c : cases) {
            SCOPED_TRACE(c.name);
            // One predicate serves both conditions, so each row covers visible() and enabled()
            // together.
            const BoolFieldSpec field({ .key = u"k"_s,
                .label = u"K"_s,
                .visibleIf = c.predicate,
                .enabledIf = c.predicate });
            EXPECT_EQ(field.visible(values), c.expected);
            EXPECT_EQ(field.enabled(values), c.expected);
        }
    }

    TEST(FieldSpecTest, ChoicesAppendAStoredValueTheOptionsDoNotKnow)
    {
        const QList<ChoiceOption> fixed { { u"Один"_s, 1 }, { u"Два"_s, 2 } };
        const QList<ChoiceOption> computed { { u"Десять"_s, 10 } };
        // Builds a fresh spec for every row with the same fixed options, changing only the two
        // callbacks. Either may be empty, which means there is no such rule.
        auto field
            = [&](ChoiceFieldSpec::ValueText labelOf, ChoiceFieldSpec::OptionsFor optionsFor) {
                  return ChoiceFieldSpec(base(u"mode"_s),
                      { .options = fixed,
                          .optionsFor = std::move(optionsFor),
                          .labelOf = std::move(labelOf) });
              };
        const ChoiceFieldSpec::ValueText custom = [](qint64 v) {
            return std::optional<QString>(u"Своё ("_s + QString::number(v) + u')');
        };
        const ChoiceFieldSpec::ValueText silent = [](qint64) { return std::optional<QString>(); };
        // Returning nullopt means "use the fixed options", which differs from returning an empty
        // list. The lambda holds computed by reference, so it must not outlive this test.
        const ChoiceFieldSpec::OptionsFor byValues
            = [&](const QVariantMap& v) -> std::optional<QList<ChoiceOption>> {
            if (v.value(u"wide"_s).toBool())
                return computed;
            return std::nullopt;
        };
        auto with = [](QList<ChoiceOption> list, ChoiceOption extra) {
            list.append(std::move(extra));
            return list;
        };
        struct Case {
            const char* name;
            ChoiceFieldSpec::ValueText labelOf;
            ChoiceFieldSpec::OptionsFor optionsFor;
            QVariantMap values;
            QList<ChoiceOption> expected;
        };
        // A computed list replaces the fixed one entirely. With wide set and mode 1, the label is
        // the bare number "1" and not "Один", because the fixed list that knows 1 is no longer
        // consulted. With no stored value nothing is appended.
        const std::array cases {
            Case { "listed value", {}, {}, { { u"mode"_s, qint64(2) } }, fixed },
            Case { "no value", {}, {}, {}, fixed },
            Case { "unknown value, label rule", custom, {}, { { u"mode"_s, qint64(37) } },
                with(fixed, { u"Своё (37)"_s, 37 }) },
            Case { "unknown value, no label rule", {}, {}, { { u"mode"_s, qint64(37) } },
                with(fixed, { u"37"_s, 37 }) },
            Case { "label rule without an answer", silent, {}, { { u"mode"_s, qint64(37) } },
                with(fixed, { u"37"_s, 37 }) },
            Case { "computed options", {}, byValues,
                { { u"mode"_s, qint64(10) }, { u"wide"_s, true } }, computed },
            Case { "computed options lacking the value", {}, byValues,
                { { u"mode"_s, qint64(1) }, { u"wide"_s, true } }, with(computed, { u"1"_s, 1 }) },
            Case {
                "no computed list falls back", {}, byValues, { { u"mode"_s, qint64(1) } }, fixed },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const ChoiceFieldSpec spec = field(c.labelOf, c.optionsFor);
            EXPECT_EQ(spec.choices(c.values), c.expected);
        }
    }

    TEST(FieldSpecTest, IntervalLabelsFollowRussianPlurals)
    {
        struct Case {
            qint64 seconds;
            const char16_t* label;
        };
        // The largest unit that divides the seconds evenly is used, up to hours: 90 stays in
        // seconds, 720 becomes 12 minutes and 86400 becomes 24 hours, not a day. The noun follows
        // the count: 1 and 21 take the singular, 2 to 4 and 22 the second form, 5 and 11 to 14 the
        // third. 0 and 2147483647 have texts of their own and skip this rule.
        const std::array cases {
            Case { 0, u"Не задан" },
            Case { 2147483647, u"Никогда" },
            Case { 3600, u"1 час" },
            Case { 7200, u"2 часа" },
            Case { 18000, u"5 часов" },
            Case { 86400, u"24 часа" },
            Case { 31536000, u"8760 часов" },
            Case { 39600, u"11 часов" },
            Case { 75600, u"21 час" },
            Case { 60, u"1 минута" },
            Case { 120, u"2 минуты" },
            Case { 300, u"5 минут" },
            Case { 720, u"12 минут" },
            Case { 1320, u"22 минуты" },
            Case { 90, u"90 секунд" },
            Case { 21, u"21 секунда" },
            Case { 11, u"11 секунд" },
            Case { 1, u"1 секунда" },
            Case { 14, u"14 секунд" },
            Case { 3, u"3 секунды" },
        };
        for (const Case& c : cases)
            EXPECT_EQ(Intervals::label(c.seconds), QString::fromUtf16(c.label)) << c.seconds;

        // The options keep the order they were given in; they are not sorted by length, so 0 stays
        // between the other two.
        EXPECT_EQ(Intervals::choices({ 300, 0, 3600 }),
            (QList<ChoiceOption> {
                { u"5 минут"_s, 300 }, { u"Не задан"_s, 0 }, { u"1 час"_s, 3600 } }));
    }

} // namespace
} // namespace korvane
