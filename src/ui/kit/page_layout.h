#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The width rule of page content: inside the page's 16-pixel margins the content takes the width
// it is given up to 920 logical pixels and is centred beyond that, so a card, a row or a field
// never stretches across a wide window. PageContent follows it; QML reads it as the singleton
// PageLayout. List-and-detail screens keep SplitLayout's rule for their panes and apply this one
// inside each pane.
class KORVANE_APP_EXPORT PageLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(qreal margin READ margin CONSTANT)
    Q_PROPERTY(qreal maxContentWidth READ maxContentWidth CONSTANT)

public:
    using QObject::QObject;

    static constexpr qreal pageMargin = 16;
    static constexpr qreal contentWidthLimit = 920;

    qreal margin() const { return pageMargin; }
    qreal maxContentWidth() const { return contentWidthLimit; }

    // The content's width in a page `pageWidth` wide.
    Q_INVOKABLE static qreal contentWidth(qreal pageWidth);
    // The content's left edge in that page: the margin, or more where the content is centred.
    Q_INVOKABLE static qreal contentX(qreal pageWidth);
};

} // namespace korvane
