#include "ui/kit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace korvane {

namespace {
    QClipboard* systemClipboard()
    {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
            ? QGuiApplication::clipboard()
            : nullptr;
    }
} // namespace

bool Clipboard::setText(const QString& text)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return true;
}

QString Clipboard::text()
{
    const QClipboard* clipboard = systemClipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace korvane
