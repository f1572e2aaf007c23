#pragma once

#include "data/settings/settings_form.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// Makes the configuration model's SettingsForm a QML type (SettingsForm), so that the form views
// can name it and read its properties; QML never creates one, the section editor does.
struct SettingsFormQml {
    Q_GADGET
    QML_FOREIGN(korvane::SettingsForm)
    QML_NAMED_ELEMENT(SettingsForm)
    QML_UNCREATABLE("A form is made by the page that edits it")
};

} // namespace korvane
