#include "core/diagnostics/device_model.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Room for the model and its terminating zero byte, as the model query of other systems
    // allows; a longer text is not a model name.
    constexpr qint64 answerBytes = 256;

} // namespace

std::optional<QString> deviceModel(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the room, to tell a name that fills it from one that overflows it.
    QByteArray bytes = file.read(answerBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.size() >= answerBytes)
        return std::nullopt;
    const QString model = QString::fromLatin1(bytes).trimmed();
    if (model.isEmpty())
        return std::nullopt;
    return model;
}

QString reportPlatformName() { return u"linux"_s; }

} // namespace korvane
