/*
 * Drives the generic settings form with a small made-up section and a save whose ending the test
 * decides. A value given to set() is normalised by its field, then passed to the adjust callback,
 * and then announced through changed(); a refused value stops before any of that. submit() hands
 * the current and the initial values to the save action and moves the initial values forward once
 * the save is acknowledged. The fixture shares one gate and one signal spy, so a test must start a
 * save before it answers the gate.
 */
#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/double_field_spec.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/pin_list_field_spec.h"
#include "data/settings/save_error.h"
#include "data/settings/settings_form.h"
#include "data/settings/text_field_spec.h"

#include "support/task_runner.h"
#include "support/test_support.h"

#include <QFuture>
#include <QPromise>
#include <QSignalSpy>

#include <QCoroFuture>

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // A save whose answer the test gives: each call records what it was handed and waits until
    // answer() or fail().
    class SaveGate {
    public:
        // The returned coroutine records into this gate, so the gate has to outlive any form that
        // may still call it. Both maps are taken by value and so stay valid while the coroutine is
        // suspended.
        SettingsForm::Save action()
        {
            return [this](QVariantMap values, QVariantMap initial) -> QCoro::Task<bool> {
                sent.append(values);
                initials.append(initial);
                // A finished promise cannot carry a second answer, so each call gets its own.
                // answer() and fail() therefore settle the latest call.
                m_promise = std::make_shared<QPromise<bool>>();
                m_promise->start();
                const QFuture<bool> answer = m_promise->future();
                co_return co_await answer;
            };
        }
        // Needs a save that has already started, because m_promise is null until the action runs.
        // finish() has to follow addResult(): it marks the future as complete.
        void answer(bool acknowledged)
        {
            m_promise->addResult(acknowledged);
            m_promise->finish();
        }
        // The stored exception is rethrown at the co_await, so the form sees it as if the save
        // itself had thrown.
        void fail(std::exception_ptr error)
        {
            m_promise->setException(std::move(error));
            m_promise->finish();
        }

        // Both lists grow by one entry per call. The submit test clears sent for each case but not
        // initials, which is why it reads initials.last() there.
        QList<QVariantMap> sent;
        QList<QVariantMap> initials;

    private:
        std::shared_ptr<QPromise<bool>> m_promise;
    };

    // A validator for the text field: a returned message marks the value as invalid, nullopt
    // accepts it.
    std::optional<QString> required(const QString& text)
    {
        if (text.isEmpty())
            return u"Обязательное поле"_s;
        return std::nullopt;
    }

    // A small section: a switch that shows the server field, an integer, a real number, a choice,
    // a pin list, and a hidden bookkeeping key that adjust maintains.
    FieldList sectionFields()
    {
        // A map without "enabled" yields an invalid QVariant, whose toBool() is false, so the
        // server field is hidden then as well.
        const FieldPredicate whenEnabled
            = [](const QVariantMap& v) { return v.value(u"enabled"_s).toBool(); };
        return {
            std::make_shared<BoolFieldSpec>(
                FieldBase { .key = u"enabled"_s, .label = u"Включено"_s, .group = u"Основное"_s }),
            std::make_shared<TextFieldSpec>(FieldBase { .key = u"server"_s,
                                                .label = u"Сервер"_s,
                                                .group = u"Основное"_s,
                                                .visibleIf = whenEnabled },
                20, false, required),
            std::make_shared<IntFieldSpec>(
                FieldBase { .key = u"hops"_s, .label = u"Прыжки"_s, .group = u"Основное"_s }, 1, 7),
            std::make_shared<DoubleFieldSpec>(
                FieldBase { .key = u"freq"_s, .label = u"Частота"_s, .group = u"Радио"_s }, 0.0,
                1000.0, u"МГц"_s),
            std::make_shared<ChoiceFieldSpec>(
                FieldBase { .key = u"mode"_s, .label = u"Режим"_s, .group = u"Радио"_s },
                ChoiceFieldSpec::Options { .options = { { u"А"_s, 0 }, { u"Б"_s, 1 } } }),
            std::make_shared<PinListFieldSpec>(
                FieldBase { .key = u"pins"_s, .label = u"Контакты"_s }, 4, 14,
                QList<ChoiceOption> {}),
        };
    }

    // The starting state of the form. The empty server text fails its validator, but the switch is
    // off and hides that field, so the form begins valid.
    QVariantMap sectionValues()
    {
        return {
            { u"enabled"_s, false },
            { u"server"_s, QString() },
            // An int, as a section may read it: equal to the form's qint64 of the same number.
            { u"hops"_s, 3 },
            { u"freq"_s, 869.5 },
            { u"mode"_s, qint64(0) },
            { u"pins"_s, QVariant::fromValue(RemotePins({ { 5, u"Реле"_s, 2 } })) },
            { u"_previousHops"_s, qint64(3) },
        };
    }

    class SettingsFormTest : public ::testing::Test {
    protected:
        std::unique_ptr<SettingsForm> makeForm(
            SettingsForm::Adjust adjust = {}, SettingsForm::Check check = {})
        {
            auto form = std::make_unique<SettingsForm>(
                sectionFields(), sectionValues(), std::move(adjust), std::move(check));
            // The spy is attached after construction and so counts later signals. Calling
            // makeForm() again replaces it, and it then watches the newest form.
            spy = std::make_unique<QSignalSpy>(form.get(), &SettingsForm::changed);
            return form;
        }

        // Starts submit() and returns its outcome and result (filled in when it ends).
        std::shared_ptr<test::TaskOutcome> startSubmit(SettingsForm& form, bool* result)
        {
            // The result is written through the pointer when the task ends, so the caller's bool
            // has to live at least that long.
            return test::startTask(test::storeResult(form.submit(gate.action()), result));
        }

        SaveGate gate;
        std::unique_ptr<QSignalSpy> spy;
    };

    TEST_F(SettingsFormTest, SetStoresTheCanonicalValueThenAdjustsAndNotifies)
    {
        // The callback copies the map before changing it, so this list shows exactly what the form
        // handed over.
        QList<QVariantMap> adjusted;
        auto form = makeForm([&](QVariantMap& values) {
            adjusted.append(values);
            values.insert(u"_previousHops"_s, values.value(u"hops"_s));
            values.insert(u"_edits"_s, values.value(u"_edits"_s).toInt() + 1);
        });
        // Building runs no adjust.
        EXPECT_TRUE(adjusted.isEmpty());

        // A screen's double becomes a clamped integer before adjust sees it.
        ASSERT_TRUE(form->set(u"hops"_s, 12.0));
        // The type is checked separately because QVariant compares numbers across types: a double
        // 7.0 would pass the equality check below.
        EXPECT_EQ(form->value(u"hops"_s).metaType(), QMetaType::fromType<qint64>());
        // The hops field accepts 1 to 7, so 12 is cut to 7 instead of being refused.
        EXPECT_EQ(form->value(u"hops"_s), QVariant(qint64(7)));
        ASSERT_EQ(adjusted.size(), 1);
        EXPECT_EQ(adjusted.first().value(u"hops"_s), QVariant(qint64(7)));
        EXPECT_EQ(form->value(u"_previousHops"_s), QVariant(qint64(7)));
        EXPECT_EQ(spy->size(), 1);
        EXPECT_TRUE(form->isDirty());

        // Refused: unknown key, a value the field cannot take (NaN, a text for a number). Nothing
        // changes, adjust does not run, nobody is notified.
        struct Refusal {
            const char* name;
            QString key;
            QVariant value;
        };
        // Infinity is refused, not cut to the upper limit of 1000 in the way that 12 hops became
        // 7. "_previousHops" does exist in the values, but set() accepts keys of fields and not
        // hidden ones.
        const std::array refusals {
            Refusal { "unknown key", u"nope"_s, QVariant(1) },
            Refusal { "hidden key of no field", u"_previousHops"_s, QVariant(qint64(1)) },
            Refusal { "NaN", u"freq"_s, QVariant(std::numeric_limits<double>::quiet_NaN()) },
            Refusal { "infinity", u"freq"_s, QVariant(std::numeric_limits<double>::infinity()) },
            Refusal { "text for a number", u"hops"_s, QVariant(u"5"_s) },
        };
        const QVariantMap before = form->values();
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.name);
            EXPECT_FALSE(form->set(r.key, r.value));
            EXPECT_EQ(form->values(), before);
            EXPECT_EQ(adjusted.size(), 1);
            EXPECT_EQ(spy->size(), 1);
        }

        // Back to the initial value: clean again. Pins built anew with the same content: no edit.
        ASSERT_TRUE(form->set(u"hops"_s, 3));
        EXPECT_FALSE(form->isDirty());
        // The screen delivers pins as a list of maps with doubles. The field turns them into the
        // same pin as the initial one (GPIO 5, type 2), and the comparison goes by content.
        ASSERT_TRUE(form->set(u"pins"_s,
            QVariantList { QVariantMap {
                { u"gpio"_s, 5.0 }, { u"name"_s, u"Реле"_s }, { u"type"_s, 2.0 } } }));
        EXPECT_FALSE(form->isDirty());
        // A hidden key differs from its initial value, but keys of no field are not compared.
        EXPECT_EQ(form->value(u"_edits"_s), QVariant(3));
        // The 3 above counts the accepted calls: hops to 12, hops back to 3, and the pins. The
        // five refusals added nothing. The counter was created by adjust, so the initial map never
        // gets it.
        EXPECT_FALSE(form->initial().contains(u"_edits"_s));

        // The maps handed out are copies.
        QVariantMap copy = form->values();
        copy.insert(u"hops"_s, qint64(6));
        EXPECT_EQ(form->value(u"hops"_s), QVariant(qint64(3)));
    }

    TEST_F(SettingsFormTest, HiddenFieldsNeitherShowNorBlockButStillReportTheirErrors)
    {
        std::optional<QString> formProblem;
        // The check captures formProblem by reference, so the test can switch the form-wide
        // problem on later without touching a field.
        auto form = makeForm({}, [&](const QVariantMap&) { return formProblem; });

        // "server" is empty (invalid) but hidden while "enabled" is false.
        EXPECT_EQ(form->error(u"server"_s), u"Обязательное поле"_s);
        EXPECT_EQ(form->errors(), (QVariantMap { { u"server"_s, u"Обязательное поле"_s } }));
        EXPECT_TRUE(form->isValid());
        // The edit is there because a form without changes has nothing to save, however valid it
        // is.
        ASSERT_TRUE(form->set(u"hops"_s, 5));
        EXPECT_TRUE(form->canSave());

        // The server text is still empty and its error is unchanged. Showing the field is what
        // turns that error into a blocking one.
        ASSERT_TRUE(form->set(u"enabled"_s, true));
        EXPECT_FALSE(form->isValid());
        EXPECT_FALSE(form->canSave());
        ASSERT_TRUE(form->set(u"server"_s, u"mqtt.example.org"_s));
        EXPECT_TRUE(form->isValid());
        EXPECT_EQ(form->errors(), QVariantMap());

        formProblem = u"Регион не поддерживается"_s;
        // No set() ran since the form was last found valid, so the form must ask the check again
        // and not rely on an earlier answer.
        EXPECT_FALSE(form->isValid());
        EXPECT_EQ(form->formErrorText(), u"Регион не поддерживается"_s);
        EXPECT_FALSE(form->canSave());
    }

    TEST_F(SettingsFormTest, GroupsAreRunsOfVisibleFieldsSoARepeatedTitleGivesTwoCards)
    {
        // The flag is captured by value because the predicate outlives this call. A group of
        // nullopt means a field without a title.
        auto field = [](const char16_t* key, std::optional<QString> group, bool shown = true) {
            return std::make_shared<BoolFieldSpec>(FieldBase { .key = QString::fromUtf16(key),
                .label = QString::fromUtf16(key),
                .group = std::move(group),
                .visibleIf = [shown](const QVariantMap&) { return shown; } });
        };
        const FieldList fields {
            field(u"a", u"Первая"_s),
            field(u"b", u"Первая"_s),
            field(u"c", u"Вторая"_s),
            field(u"d", u"Скрытая"_s, false),
            field(u"e", u"Первая"_s),
            field(u"f", std::nullopt),
            field(u"g", std::nullopt),
            field(u"h", u"Вторая"_s, false),
            field(u"i", u"Вторая"_s),
        };
        // The predicates ignore the values, so an empty map is enough to work out the groups.
        const SettingsForm form(fields, {});
        QStringList runs;
        for (const SettingsForm::Group& group : form.groups()) {
            QStringList keys;
            for (const auto& f : group.fields)
                keys << f->key();
            runs << group.title.value_or(u"—"_s) + u':' + keys.join(u',');
        }
        // Hidden fields leave no trace: "d" makes no card of its own, and "h" does not start the
        // last run, which holds "i" alone. Neighbouring fields without a title share one card, as
        // "f" and "g" do.
        EXPECT_EQ(runs,
            (QStringList {
                u"Первая:a,b"_s, u"Вторая:c"_s, u"Первая:e"_s, u"—:f,g"_s, u"Вторая:i"_s }));

        // The screens get the same runs as maps.
        const QVariantList list = form.groupList();
        ASSERT_EQ(list.size(), 5);
        // The run without a title reaches the screen with an invalid QVariant as its title; this
        // check would also accept a missing key.
        EXPECT_EQ(list.at(3).toMap().value(u"title"_s), QVariant());
        EXPECT_EQ(list.at(0).toMap().value(u"fields"_s).toList().at(1).toMap().value(u"key"_s),
            QVariant(u"b"_s));
    }

    TEST_F(SettingsFormTest, SubmitSavesOnlyWhatCanBeSavedAndReportsTheOutcome)
    {
        struct Case {
            const char* name;
            // How the save ends: acknowledged, not acknowledged, or failed with an error.
            enum { acked, refused, failed } outcome;
            // Set for the failed cases, where the save throws it. A null saveError below means
            // that the form must report no error.
            std::exception_ptr error {};
            bool result;
            const char16_t* saveError;
        };
        const std::array cases {
            Case { "acknowledged", Case::acked, {}, true, nullptr },
            Case {
                "not acknowledged", Case::refused, {}, false, u"Нода не подтвердила сохранение" },
            Case { "routing error", Case::failed,
                std::make_exception_ptr(SaveError::nodeError(meshtastic::Routing_Error_NO_CHANNEL)),
                false, u"Ошибка ноды: NO_CHANNEL" },
            Case { "no connection", Case::failed,
                std::make_exception_ptr(SaveError::notConnected()), false,
                u"Нет соединения с нодой" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            gate.sent.clear();
            auto form = makeForm();

            // A clean form saves nothing.
            bool result = true;
            // result starts as true, so the EXPECT_FALSE below proves that submit() really
            // delivered false.
            auto clean = startSubmit(*form, &result);
            ASSERT_TRUE(clean->finished);
            EXPECT_FALSE(result);
            EXPECT_TRUE(gate.sent.isEmpty());
            EXPECT_EQ(spy->size(), 0);

            ASSERT_TRUE(form->set(u"hops"_s, 5));
            // The submit runs up to the gate's co_await before startSubmit() returns, so the gate
            // already holds the sent values here.
            auto running = startSubmit(*form, &result);
            EXPECT_FALSE(running->finished);
            EXPECT_TRUE(form->isSaving());
            EXPECT_FALSE(form->canSave());
            ASSERT_EQ(gate.sent.size(), 1);
            EXPECT_EQ(gate.sent.first().value(u"hops"_s), QVariant(qint64(5)));
            // The action also receives the values as they were before the edits: hops goes from 3
            // to 5.
            EXPECT_EQ(gate.initials.last().value(u"hops"_s), QVariant(qint64(3)));

            // A second submit while saving does nothing.
            bool second = true;
            auto ignored = startSubmit(*form, &second);
            ASSERT_TRUE(ignored->finished);
            EXPECT_FALSE(second);
            EXPECT_EQ(gate.sent.size(), 1);

            // An edit made while the save runs is not part of it.
            ASSERT_TRUE(form->set(u"freq"_s, 868.0));

            if (c.outcome == Case::acked)
                gate.answer(true);
            else if (c.outcome == Case::refused)
                gate.answer(false);
            else
                gate.fail(c.error);
            // The answer may reach the waiting coroutine only once the event loop runs, so the
            // test has to let it turn.
            ASSERT_TRUE(test::waitUntil([&] { return running->finished; }));
            // A failing save must not let its exception out of submit(). It ends as the result
            // false plus the text in saveError().
            EXPECT_EQ(test::errorText(*running), u"<no error>"_s);
            EXPECT_EQ(result, c.result);
            EXPECT_FALSE(form->isSaving());
            EXPECT_EQ(form->saveError(),
                c.saveError ? std::optional<QString>(QString::fromUtf16(c.saveError))
                            : std::nullopt);
            // The edit made during the save survives each outcome and keeps the form dirty, even
            // after an acknowledgement.
            EXPECT_EQ(form->value(u"freq"_s), QVariant(868.0));
            EXPECT_TRUE(form->isDirty());
            if (c.outcome == Case::acked) {
                // What was sent is saved; the edit made meanwhile still waits for its save.
                EXPECT_EQ(form->initial().value(u"hops"_s), QVariant(qint64(5)));
                EXPECT_EQ(form->initial().value(u"freq"_s), QVariant(869.5));
            } else {
                // Without an acknowledgement no initial value moves, so hops and freq both remain
                // unsaved edits.
                EXPECT_EQ(form->initial(), sectionValues());
                // Any later edit clears the error.
                ASSERT_TRUE(form->set(u"mode"_s, 1));
                EXPECT_EQ(form->saveError(), std::nullopt);
            }
        }
    }

    TEST_F(SettingsFormTest, SubmitFromTheScreenRunsTheSaveActionAndSignalsItsResult)
    {
        auto form = makeForm();
        QSignalSpy results(form.get(), &SettingsForm::submitted);
        // With no save action set, the signal arrives during the call itself and carries false.
        form->submit();
        ASSERT_EQ(results.size(), 1);
        EXPECT_FALSE(results.takeFirst().at(0).toBool());

        form->setSaveAction(gate.action());
        ASSERT_TRUE(form->set(u"mode"_s, 1.0));
        form->submit();
        ASSERT_EQ(gate.sent.size(), 1);
        gate.answer(true);
        // wait() looks for a signal that arrives while it runs, so this relies on answer() not
        // finishing the submit on the spot.
        ASSERT_TRUE(results.wait(5000));
        EXPECT_TRUE(results.takeFirst().at(0).toBool());
        EXPECT_FALSE(form->isDirty());
    }

    TEST_F(SettingsFormTest, ReloadTakesFreshValuesExceptWhereTheUserEdited)
    {
        auto form = makeForm();
        ASSERT_TRUE(form->set(u"hops"_s, 6));
        ASSERT_TRUE(form->set(u"freq"_s, 869.5)); // set, but equal to its initial value
        // Drops the signals of the edits above, so the count of 1 below belongs to reload() alone.
        spy->clear();

        QVariantMap fresh = sectionValues();
        fresh.insert(u"hops"_s, qint64(4));
        fresh.insert(u"freq"_s, 868.0);
        fresh.insert(u"mode"_s, qint64(99)); // not normalised, not adjusted
        fresh.remove(u"server"_s);
        fresh.insert(u"_previousHops"_s, qint64(1));
        form->reload(fresh);

        EXPECT_EQ(spy->size(), 1);
        EXPECT_EQ(form->initial(), fresh);
        EXPECT_EQ(form->value(u"hops"_s), QVariant(qint64(6))); // the user's edit stays
        // freq was set, but to its initial 869.5, so it does not count as an edit and follows the
        // fresh 868.
        EXPECT_EQ(form->value(u"freq"_s), QVariant(868.0));
        EXPECT_EQ(form->value(u"mode"_s), QVariant(qint64(99)));
        EXPECT_FALSE(form->values().contains(u"server"_s));
        // The initial map did take the fresh 1 for this key. The current value stays, since adjust
        // owns it and reload() does not run adjust.
        EXPECT_EQ(form->value(u"_previousHops"_s), QVariant(qint64(3))); // no field: kept
        EXPECT_TRUE(form->isDirty());

        // Dirty exactly where a kept edit differs from the fresh value.
        fresh.insert(u"hops"_s, qint64(6));
        form->reload(fresh);
        // The kept 6 now equals the fresh 6. "_previousHops" still differs, 3 against 1, but it
        // has no field and so cannot make the form dirty.
        EXPECT_FALSE(form->isDirty());
    }

} // namespace
} // namespace korvane
