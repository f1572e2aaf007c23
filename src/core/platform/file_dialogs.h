#pragma once

#include "core/platform/platform_service.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace korvane {

// What a file dialog shows.
struct KORVANE_APP_EXPORT FileDialogRequest {
    QString title;
    // Filters as "Профили (*.cfg)"; empty allows every file.
    QStringList nameFilters;
    // Save dialogs: the file name offered.
    QString suggestedName;
};

// The system's file open and save dialogs. The application reads and writes only the file the
// user picked; nothing else of the file system is reached through here.
class KORVANE_APP_EXPORT FileDialogs : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~FileDialogs() override;

    // The local path of the file the user chose to open; none when the dialog was cancelled.
    // Raises PlatformError when no dialog can be shown.
    virtual QCoro::Task<std::optional<QString>> openFile(FileDialogRequest request) = 0;
    // The local path the user chose to save to; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(FileDialogRequest request) = 0;
};

} // namespace korvane
