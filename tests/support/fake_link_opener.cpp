#include "fake_link_opener.h"

namespace korvane::test {

FakeLinkOpener::~FakeLinkOpener() = default;

bool FakeLinkOpener::openWithSystem(const QUrl& url)
{
    opened.append(url);
    return true;
}

} // namespace korvane::test
