#pragma once

#include "data/settings/choice_option.h"
#include "korvane_app_export.h"

#include <QList>
#include <QString>

namespace korvane {

// Russian labels of time intervals given in seconds, for the many choice fields that pick an
// interval. No state.
class KORVANE_APP_EXPORT Intervals {
public:
    // The value that means "never" on the radio.
    static constexpr qint64 never = 2147483647;

    // "Никогда" for never, "Не задан" for 0; otherwise the count and the Russian word of the
    // largest whole unit: hours, else minutes, else seconds ("1 час", "2 минуты", "90 секунд").
    static QString label(qint64 seconds);
    // One option per number, in the given order, labelled by label().
    static QList<ChoiceOption> choices(const QList<qint64>& seconds);
    // For a field whose 0 means the radio's own default interval: while `current` is 0, the
    // `options` with the option of `defaultSeconds` carrying 0 under its own label, so a stored 0
    // shows as that interval and is written back as 0; otherwise the options unchanged.
    static QList<ChoiceOption> zeroAsDefault(
        QList<ChoiceOption> options, qint64 current, qint64 defaultSeconds);
};

} // namespace korvane
