#pragma once

#include "core/common/error.h"

#include "korvane_app_export.h"

namespace korvane {

// Mirror data whose shape is wrong where the reading rules allow no fallback: a text key holding
// another type. It fails the REST operation that read it; a feed frame carrying it is dropped
// with a journal line.
class KORVANE_APP_EXPORT MirrorFormatError : public Error {
public:
    explicit MirrorFormatError(QString message);
    ~MirrorFormatError() override;

    // "данные зеркала не прочитаны: поле «key» не текст".
    static MirrorFormatError notText(QStringView key);
};

} // namespace korvane
