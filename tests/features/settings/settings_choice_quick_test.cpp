// Qt Quick Test runner for the form view's drop-downs over forms of real configuration sections,
// without a radio or a container: the rig makes the forms. The order in which a row's changed
// entries reach its controls follows the hash seed, so the suite is registered several times.

#include "data/settings/config_sections.h"
#include "data/settings/device_caps.h"
#include "data/settings/section_entry.h"
#include "data/settings/settings_form.h"
#include "ui/theme/theme.h"

#include "support/qml_warnings.h"

#include "meshtastic/config.pb.h"
#include "meshtastic/module_config.pb.h"

#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {

class ChoiceRig : public QObject {
    Q_OBJECT

public:
    // A clean form over the fields of the configuration section `section` ("lora", "tak") as a
    // radio that can do everything offers them, with the section's hooks, holding the values of
    // an empty section with `values` over them; null for an unknown section. The rig keeps it.
    Q_INVOKABLE korvane::SettingsForm* form(const QString& section, const QVariantMap& values)
    {
        const SectionEntry* entry = findSection(section);
        if (!entry)
            return nullptr;
        DeviceCaps caps;
        caps.firmware = u"99.0.0"_s;
        caps.hasEthernet = true;
        caps.hasWifi = true;
        caps.xeddsa = true;
        const meshtastic::Config config;
        const meshtastic::ModuleConfig module;
        QVariantMap initial = entry->envelope == SectionEntry::Envelope::config
            ? entry->read(config)
            : entry->read(module);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            initial.insert(it.key(), it.value());
        m_forms.push_back(std::make_unique<SettingsForm>(
            entry->fields(caps), initial, entry->adjust, entry->check));
        QQmlEngine::setObjectOwnership(m_forms.back().get(), QQmlEngine::CppOwnership);
        return m_forms.back().get();
    }

private:
    std::vector<std::unique_ptr<SettingsForm>> m_forms;
};

class ChoiceTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { Theme::instance(); }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        qmlRegisterSingletonInstance("KorvaneTest", 1, 0, "Rig", &m_rig);
    }

private:
    ChoiceRig m_rig;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(settings_choice, korvane::ChoiceTestSetup)

#include "settings_choice_quick_test.moc"
