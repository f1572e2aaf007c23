#include "core/platform/file_dialogs.h"

namespace korvane {

FileDialogs::~FileDialogs() = default;

} // namespace korvane
