/*
 * Overwrites both fields on each call, so only the latest status remains.
 */
#include "fake_tray_icon.h"

namespace korvane::test {

FakeTrayIcon::~FakeTrayIcon() = default;

void FakeTrayIcon::setStatus(const QString& newTitle, const QString& newText)
{
    title = newTitle;
    text = newText;
}

} // namespace korvane::test
