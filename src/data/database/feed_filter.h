#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace korvane {

// Which chat a one-shot feed query reads: the direct chat with `peer` when one is given
// (`channelKey` and `includeMirror` are then ignored), else the channel chat of `channelKey`,
// with the rows only the mirror reported when `includeMirror`. Named at the call site:
//
//     db.feedForSearch({ .channelKey = u"longfast"_s, .includeMirror = mirrorActive });
struct FeedFilter {
    std::optional<QString> channelKey {};
    bool includeMirror = false;
    std::optional<quint32> peer {};
};

} // namespace korvane
