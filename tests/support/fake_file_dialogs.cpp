#include "fake_file_dialogs.h"

namespace korvane::test {

FakeFileDialogs::~FakeFileDialogs() = default;

std::optional<QString> FakeFileDialogs::next(FileDialogRequest request)
{
    requests.append(std::move(request));
    return answers.isEmpty() ? std::nullopt : answers.takeFirst();
}

QCoro::Task<std::optional<QString>> FakeFileDialogs::openFile(FileDialogRequest request)
{
    co_return next(std::move(request));
}

QCoro::Task<std::optional<QString>> FakeFileDialogs::saveFile(FileDialogRequest request)
{
    co_return next(std::move(request));
}

} // namespace korvane::test
