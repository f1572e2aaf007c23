#pragma once

#include "core/platform/file_dialogs.h"

#include <QList>

namespace korvane::test {

// File dialogs answered from a queue: each dialog takes the next answer (a path, or none for
// cancel; cancel once the queue is empty) and is recorded in `requests`.
class FakeFileDialogs final : public FileDialogs {
    Q_OBJECT

public:
    using FileDialogs::FileDialogs;
    ~FakeFileDialogs() override;

    QCoro::Task<std::optional<QString>> openFile(FileDialogRequest request) override;
    QCoro::Task<std::optional<QString>> saveFile(FileDialogRequest request) override;

    QList<std::optional<QString>> answers;
    QList<FileDialogRequest> requests;

private:
    std::optional<QString> next(FileDialogRequest request);
};

} // namespace korvane::test
