#include "core/platform/emoji_support.h"

namespace korvane {

EmojiSupport::~EmojiSupport() = default;

} // namespace korvane
