#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The style of a toast; QML sees it as ToastKind.Info, ToastKind.Success, ToastKind.Error.
namespace toast_kind {
    Q_NAMESPACE_EXPORT(KORVANE_APP_EXPORT)
    QML_NAMED_ELEMENT(ToastKind)

    enum class ToastKind { Info, Success, Error };
    Q_ENUM_NS(ToastKind)
} // namespace toast_kind

using toast_kind::ToastKind;

} // namespace korvane
