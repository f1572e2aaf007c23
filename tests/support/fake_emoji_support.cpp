#include "fake_emoji_support.h"

namespace korvane::test {

FakeEmojiSupport::~FakeEmojiSupport() = default;

} // namespace korvane::test
