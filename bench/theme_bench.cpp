// Building a colour scheme from an accent seed, as the theme does whenever the accent, the
// brightness or the black switch changes (and once per mention colour for chat bubbles).

#include "ui/theme/color_scheme.h"
#include "ui/theme/theme_data.h"

#include <benchmark/benchmark.h>

namespace {

using namespace korvane;

// The application's accents plus colours that push the solver to the gamut edge.
const QRgb seeds[] = { 0xFF2E9E8F, 0xFF22C55E, 0xFF3B82F6, 0xFF5C6BC0, 0xFF8E5CC4, 0xFFD2508A,
    0xFFE67E22, 0xFFFF0000, 0xFFFFFF00, 0xFF0000FF, 0xFF808080, 0xFF6750A4 };

void BM_SchemeFromSeed(benchmark::State& state)
{
    const auto brightness = state.range(0) == 0 ? Brightness::Light : Brightness::Dark;
    size_t i = 0;
    for (auto _ : state) {
        ColorScheme scheme
            = ColorScheme::fromSeed(QColor::fromRgb(seeds[i++ % std::size(seeds)]), brightness);
        benchmark::DoNotOptimize(scheme);
    }
}
BENCHMARK(BM_SchemeFromSeed)->Arg(0)->Arg(1)->ArgName("dark")->Unit(benchmark::kMicrosecond);

// Everything an accent change costs: the light and the black dark theme.
void BM_ThemesForAccentChange(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        const QColor seed = QColor::fromRgb(seeds[i++ % std::size(seeds)]);
        ThemeData light = buildTheme(Brightness::Light, seed);
        ThemeData dark = buildTheme(Brightness::Dark, seed, true);
        benchmark::DoNotOptimize(light);
        benchmark::DoNotOptimize(dark);
    }
}
BENCHMARK(BM_ThemesForAccentChange)->Unit(benchmark::kMicrosecond);

} // namespace
