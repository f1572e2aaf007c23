#pragma once

#include "core/platform/screen_info.h"

class QScreen;

namespace korvane {

// The screens Qt's GUI platform knows, primary first; follows screens coming, going and
// changing their geometry.
class GuiScreenInfo final : public ScreenInfo {
    Q_OBJECT

public:
    explicit GuiScreenInfo(QObject* parent = nullptr);
    ~GuiScreenInfo() override;

    QList<ScreenDescription> screens() const override;

private:
    void watch(QScreen* screen);
};

} // namespace korvane
