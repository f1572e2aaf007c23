// The section editor's LoRa form, measured on the UI thread's part of one keystroke:
// - a number typed into the transmit power: parsed and clamped, set into the form (normalise and
//   the section's adjust hook), the cards and rows worked out again and diffed in place (aim:
//   under 1 ms);
// - the frame after that keystroke of a 1280×900 window with the form view (the cards and
//   controls of the LoRa form, Material style), drawn by the software scene graph and timed as
//   QQuickWindow::grabWindow, which polishes, synchronises and renders the scene once (aim: under
//   16 ms).
// Run it in a Release build (offscreen, or under xvfb-run).

#include "data/settings/lora_section.h"
#include "data/settings/settings_form.h"
#include "features/settings/section/form_groups_model.h"
#include "features/settings/section/settings_form_view_model.h"
#include "ui/theme/theme.h"

#include "bench_wait.h"

#include "meshtastic/config.pb.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

std::unique_ptr<SettingsForm> loraBenchForm()
{
    meshtastic::Config_LoRaConfig lora;
    lora.set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
    lora.set_use_preset(true);
    lora.set_hop_limit(3);
    lora.set_tx_power(20);
    return std::make_unique<SettingsForm>(
        LoraSection::fields(u"2.5.0"_s, 0), LoraSection::read(lora),
        [](QVariantMap& values) { LoraSection::adjust(values); },
        [](const QVariantMap& values) { return LoraSection::check(values); });
}

void BM_LoraKeystroke(benchmark::State& state)
{
    const std::unique_ptr<SettingsForm> form = loraBenchForm();
    SettingsFormViewModel view;
    view.setForm(form.get());
    const QString key = u"txPower"_s;
    const QString texts[] = { u"17"_s, u"18"_s };
    int i = 0;
    for (auto _ : state) {
        view.enter(key, texts[++i % 2]);
        benchmark::DoNotOptimize(view.inputText(key, texts[i % 2]));
    }
}
BENCHMARK(BM_LoraKeystroke)->Unit(benchmark::kMicrosecond);

void BM_LoraKeystrokeFrame(benchmark::State& state)
{
    Theme::instance();
    // Once: the style is fixed by the first QML that imports the controls.
    static const bool styled = [] {
        QQuickStyle::setStyle(u"Material"_s);
        return true;
    }();
    Q_UNUSED(styled);
    const std::unique_ptr<SettingsForm> form = loraBenchForm();
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(&engine);
    component.setData(uR"(
        import QtQuick
        import QtQuick.Controls
        import Korvane
        Window {
            property alias form: view.form
            width: 1280; height: 900; visible: true
            color: Theme.pageBackground
            PageContent {
                id: content
                anchors.fill: parent
                SettingsFormView { id: view; objectName: "view"; width: content.columnWidth }
            }
        })"_s.toUtf8(),
        QUrl(u"qrc:/settings_form_bench.qml"_s));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    window->setProperty("form", QVariant::fromValue(form.get()));
    auto* viewItem = window->findChild<QQuickItem*>(u"view"_s);
    auto* view = viewItem->property("viewModel").value<SettingsFormViewModel*>();
    // The first frames build every control.
    QImage first;
    const bool built = bench::tryRunUntil(
        [&] {
            first = window->grabWindow();
            return viewItem->height() >= window->height();
        },
        std::chrono::seconds(20));
    for (int warm = 0; warm < 3; ++warm)
        first = window->grabWindow();
    if (!built || !view || view->groups()->rowCount() < 2
        || first.size() != window->size() * first.devicePixelRatio()) {
        state.SkipWithError("the form did not come up");
        return;
    }
    if (!qEnvironmentVariableIsEmpty("KORVANE_BENCH_SHOT"))
        first.save(qEnvironmentVariable("KORVANE_BENCH_SHOT"));
    const QString texts[] = { u"17"_s, u"18"_s };
    int i = 0;
    for (auto _ : state) {
        view->enter(u"txPower"_s, texts[++i % 2]);
        const QImage image = window->grabWindow();
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_LoraKeystrokeFrame)->Unit(benchmark::kMillisecond);

} // namespace
