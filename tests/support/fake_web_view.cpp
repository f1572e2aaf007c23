/*
 * Holds just the destructor; the class answers from its field inline.
 */
#include "fake_web_view.h"

namespace korvane::test {

FakeWebView::~FakeWebView() = default;

} // namespace korvane::test
