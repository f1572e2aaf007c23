#pragma once

#include <QString>
#include <QVariantMap>

namespace korvane {

// One labelled option of a choice field (and of a pin list's type picker).
struct ChoiceOption {
    QString label;
    qint64 value = 0;

    // {"label", "value"} for the screens.
    QVariantMap toVariant() const
    {
        using namespace Qt::StringLiterals;
        return { { u"label"_s, label }, { u"value"_s, value } };
    }

    friend bool operator==(const ChoiceOption&, const ChoiceOption&) = default;
};

} // namespace korvane
