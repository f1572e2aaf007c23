#include "features/settings/section/form_fields_model.h"
#include "features/settings/section/form_groups_model.h"
#include "features/settings/section/settings_form_view_model.h"

#include "data/settings/device_section.h"
#include "data/settings/lora_section.h"
#include "data/settings/network_section.h"
#include "data/settings/remote_hardware_section.h"
#include "data/settings/remote_pins.h"
#include "data/settings/settings_form.h"

#include "support/test_support.h"

#include <QPromise>
#include <QSignalSpy>

#include <QCoroFuture>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // A form over a section's fields with the view model that renders it.
    struct RenderedForm {
        SettingsForm form;
        SettingsFormViewModel view;

        RenderedForm(FieldList fields, QVariantMap values, SettingsForm::Adjust adjust = {},
            SettingsForm::Check check = {})
            : form(std::move(fields), std::move(values), std::move(adjust), std::move(check))
        {
            view.setForm(&form);
        }

        // The card that shows `key`, and the row of `key` in it.
        FormFieldsModel* cardOf(const QString& key)
        {
            for (const FormGroupsModel::Row& card : view.groups()->rows()) {
                if (card.fields && card.fields->keys().contains(key))
                    return card.fields;
            }
            return nullptr;
        }
        QVariantMap row(const QString& key)
        {
            FormFieldsModel* card = cardOf(key);
            if (!card)
                return {};
            return card->rows().at(card->keys().indexOf(key)).entries;
        }

        // Holds the form in its saving state until release().
        void startSaving()
        {
            m_gate = std::make_unique<QPromise<bool>>();
            m_gate->start();
            form.setSaveAction(
                [future = m_gate->future()](
                    QVariantMap, QVariantMap) -> QCoro::Task<bool> { co_return co_await future; });
            form.submit();
        }
        void release(bool saved)
        {
            m_gate->addResult(saved);
            m_gate->finish();
            test::waitUntil([this] { return !form.isSaving(); });
        }

    private:
        std::unique_ptr<QPromise<bool>> m_gate;
    };

    RenderedForm* loraForm()
    {
        meshtastic::Config_LoRaConfig lora;
        lora.set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        lora.set_use_preset(true);
        lora.set_tx_power(20);
        lora.set_hop_limit(3);
        return new RenderedForm(
            LoraSection::fields(u"2.5.0"_s, 0), LoraSection::read(lora),
            [](QVariantMap& values) { LoraSection::adjust(values); },
            [](const QVariantMap& values) { return LoraSection::check(values); });
    }

    // Numbers typed into the LoRa form: strict parsing, clamping into the field's range, the
    // typed text kept while it means the stored number, and nothing that is not a finite number
    // ever reaching the form.
    TEST(SettingsFormViewModelTest, NumbersAreParsedAndClampedHere)
    {
        struct TypedCase {
            const char* name;
            const char16_t* key;
            const char16_t* typed;
            QVariant stored;
            const char16_t* shown;
        };
        const TypedCase typedCases[] = {
            { "above the maximum", u"txPower", u"45", qint64(30), u"30" },
            { "a plain number", u"txPower", u"17", qint64(17), u"17" },
            { "letters after digits", u"txPower", u"12abc", qint64(20), u"12abc" },
            { "nothing", u"txPower", u"", qint64(20), u"" },
            { "below the minimum", u"txPower", u"-5", qint64(0), u"0" },
            { "a real number in an integer field", u"txPower", u"12.5", qint64(20), u"12.5" },
            { "too large to be finite", u"txPower", u"1e309", qint64(20), u"1e309" },
            { "not a number", u"txPower", u"NaN", qint64(20), u"NaN" },
            { "a comma as the point", u"overrideFrequency", u"869,525", 869.525, u"869,525" },
            { "a point", u"overrideFrequency", u"868.5", 868.5, u"868.5" },
            { "above the range", u"overrideFrequency", u"99999", 3000.0, u"3000" },
            { "negative", u"overrideFrequency", u"-5", 0.0, u"0" },
            { "infinite", u"overrideFrequency", u"1e309", 0.0, u"1e309" },
            { "NaN", u"overrideFrequency", u"NaN", 0.0, u"NaN" },
            { "letters", u"overrideFrequency", u"12abc", 0.0, u"12abc" },
        };
        for (const TypedCase& c : typedCases) {
            SCOPED_TRACE(c.name);
            std::unique_ptr<RenderedForm> lora(loraForm());
            const QString key = QString::fromUtf16(c.key);
            const QString typed = QString::fromUtf16(c.typed);
            QSignalSpy revised(&lora->view, &SettingsFormViewModel::revised);
            lora->view.enter(key, typed);
            const QVariant stored = lora->form.value(key);
            EXPECT_EQ(stored, c.stored);
            if (stored.typeId() == QMetaType::Double)
                EXPECT_TRUE(std::isfinite(stored.toDouble()));
            // What the input shows then: a text the form ignored stays as typed (no revision
            // comes); after a revision, its own text while that means the stored number.
            const QString shown = revised.isEmpty() ? typed : lora->view.inputText(key, typed);
            EXPECT_EQ(shown, QString::fromUtf16(c.shown));
        }
    }

    // A frequency of its own dims the frequency slot; the row changes in place.
    TEST(SettingsFormViewModelTest, AKeystrokeChangesRowsInPlace)
    {
        std::unique_ptr<RenderedForm> lora(loraForm());
        FormFieldsModel* card = lora->cardOf(u"overrideFrequency"_s);
        ASSERT_NE(card, nullptr);
        ASSERT_EQ(card, lora->cardOf(u"channelNum"_s));
        EXPECT_TRUE(lora->row(u"channelNum"_s).value(u"enabled"_s).toBool());
        const QStringList keysBefore = card->keys();
        const qsizetype cardsBefore = lora->view.groups()->rows().size();

        QSignalSpy inserted(card, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(card, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(card, &QAbstractItemModel::modelReset);
        QSignalSpy changed(card, &QAbstractItemModel::dataChanged);
        QSignalSpy cardsInserted(lora->view.groups(), &QAbstractItemModel::rowsInserted);
        QSignalSpy cardsRemoved(lora->view.groups(), &QAbstractItemModel::rowsRemoved);

        lora->view.enter(u"overrideFrequency"_s, u"869,525"_s);
        EXPECT_EQ(lora->form.value(u"overrideFrequency"_s), 869.525);
        EXPECT_FALSE(lora->row(u"channelNum"_s).value(u"enabled"_s).toBool());
        EXPECT_EQ(lora->row(u"overrideFrequency"_s).value(u"valueText"_s), u"869.525"_s);
        EXPECT_EQ(lora->view.inputText(u"overrideFrequency"_s, u"869,525"_s), u"869,525"_s);
        EXPECT_EQ(card->keys(), keysBefore);
        EXPECT_EQ(inserted.count() + removed.count() + reset.count(), 0);
        EXPECT_EQ(cardsInserted.count() + cardsRemoved.count(), 0);
        // The typed row and the dimmed one.
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(lora->view.groups()->rows().size(), cardsBefore);

        // A field that hides goes alone; the rows around it stay.
        const QStringList shown = lora->cardOf(u"txPower"_s)->keys();
        EXPECT_TRUE(shown.contains(u"overrideDutyCycle"_s));
        changed.clear();
        ASSERT_TRUE(lora->view.setValue(u"region"_s, 1));
        EXPECT_FALSE(lora->cardOf(u"txPower"_s)->keys().contains(u"overrideDutyCycle"_s));
        EXPECT_EQ(removed.count(), 1);
        EXPECT_EQ(inserted.count() + reset.count(), 0);
    }

    // Texts are cut to their byte limit at a character boundary; markup is kept as typed.
    TEST(SettingsFormViewModelTest, TextFieldsTakeTheTextAsTyped)
    {
        RenderedForm network(NetworkSection::fields(false, true), NetworkSection::read({}));
        const QString pasted = QString(5000, u'ж') + u"<b>x</b>"_s;
        network.view.enter(u"wifiSsid"_s, pasted);
        EXPECT_EQ(network.form.value(u"wifiSsid"_s), QString(16, u'ж'));
        EXPECT_EQ(network.view.inputText(u"wifiSsid"_s, pasted), QString(16, u'ж'));
        // A four-byte character that does not fit whole is left out.
        network.view.enter(u"wifiSsid"_s, QString(15, u'ж') + u"𝄞"_s);
        EXPECT_EQ(network.form.value(u"wifiSsid"_s), QString(15, u'ж'));

        network.view.enter(u"wifiSsid"_s, u"<b>дача</b>"_s);
        EXPECT_EQ(network.row(u"wifiSsid"_s).value(u"valueText"_s), u"<b>дача</b>"_s);
        EXPECT_TRUE(network.row(u"wifiPsk"_s).value(u"obscure"_s).toBool());
        EXPECT_EQ(network.row(u"wifiSsid"_s).value(u"kind"_s), u"text"_s);
    }

    // A stored role the options do not list is shown by its number; a role with a question is
    // asked about; switches and choices take nothing while a save runs.
    TEST(SettingsFormViewModelTest, ChoicesAndSwitches)
    {
        QVariantMap stored = DeviceSection::read({});
        stored.insert(u"role"_s, qint64(99));
        RenderedForm form(DeviceSection::fields(), stored);
        QVariantMap role = form.row(u"role"_s);
        const QVariantList options = role.value(u"options"_s).toList();
        ASSERT_GE(role.value(u"choiceIndex"_s).toInt(), 0);
        const QVariantMap current = options.at(role.value(u"choiceIndex"_s).toInt()).toMap();
        EXPECT_EQ(current.value(u"label"_s), u"99"_s);
        EXPECT_EQ(current.value(u"value"_s).toLongLong(), 99);

        EXPECT_FALSE(form.view.confirmation(u"role"_s, 2).isEmpty());
        EXPECT_TRUE(form.view.confirmation(u"role"_s, 0).isEmpty());
        ASSERT_TRUE(form.view.setValue(u"role"_s, 0));
        role = form.row(u"role"_s);
        EXPECT_EQ(options.size() - 1, role.value(u"options"_s).toList().size());
        EXPECT_EQ(role.value(u"helpText"_s).toString().contains(u"\n\n"_s),
            !role.value(u"help"_s).toString().isEmpty());

        form.startSaving();
        ASSERT_TRUE(form.form.isSaving());
        EXPECT_FALSE(form.view.setValue(u"role"_s, 5));
        EXPECT_FALSE(form.view.setValue(u"disableTripleClick"_s, true));
        // Text and number inputs stay open during a save.
        form.view.enter(u"tzdef"_s, u"<+03>-3"_s);
        EXPECT_EQ(form.form.value(u"tzdef"_s), u"<+03>-3"_s);
        form.release(true);
        EXPECT_EQ(form.form.value(u"role"_s), qint64(0));
        EXPECT_TRUE(form.view.setValue(u"disableTripleClick"_s, true));
    }

    // The pin list over the remote hardware fields: up to four pins, each edit a new list with
    // one change, GPIO numbers parsed strictly, nothing while a save runs.
    TEST(SettingsFormViewModelTest, PinListEditsOnePinAtATime)
    {
        RenderedForm form(RemoteHardwareSection::fields(), RemoteHardwareSection::read({}));
        const QString key = u"availablePins"_s;
        auto pins = [&] { return RemotePins::fromVariant(form.form.value(key))->pins(); };
        EXPECT_EQ(form.row(key).value(u"pinCount"_s), 0);
        for (int i = 0; i < 5; ++i)
            form.view.addPin(key);
        EXPECT_EQ(pins().size(), 4);
        EXPECT_EQ(form.row(key).value(u"pinCount"_s), 4);
        EXPECT_FALSE(form.row(key).value(u"canAddPin"_s).toBool());

        form.view.setPinGpio(key, 1, u"17"_s);
        form.view.setPinGpio(key, 1, u"17abc"_s);
        form.view.setPinGpio(key, 2, u""_s);
        form.view.setPinName(key, 1, u"Реле"_s);
        form.view.setPinType(key, 1, 2);
        form.view.setPinType(key, 3, QVariant());
        form.view.setPinGpio(key, 9, u"5"_s);
        EXPECT_EQ(pins(),
            (QList<RemotePin> { { 0, {}, 0 }, { 17, u"Реле"_s, 2 }, { 0, {}, 0 }, { 0, {}, 0 } }));
        EXPECT_EQ(form.view.pinText(key, 1, u"gpio"_s, u"017"_s), u"017"_s);
        EXPECT_EQ(form.view.pinText(key, 1, u"gpio"_s, u"17abc"_s), u"17"_s);
        EXPECT_EQ(form.view.pinText(key, 1, u"name"_s, u"Рел"_s), u"Реле"_s);

        form.view.removePin(key, 0);
        EXPECT_EQ(pins().size(), 3);
        EXPECT_EQ(pins().first().gpio, 17);
        EXPECT_TRUE(form.row(key).value(u"canAddPin"_s).toBool());

        form.startSaving();
        form.view.addPin(key);
        form.view.removePin(key, 0);
        form.view.setPinName(key, 0, u"дверь"_s);
        EXPECT_EQ(pins().size(), 3);
        EXPECT_EQ(pins().first().name, u"Реле"_s);
        form.release(false);
        EXPECT_EQ(form.form.saveErrorText(), SettingsForm::notAcknowledgedText());
    }

} // namespace
} // namespace korvane
