#include "app/desktop_shortcut.h"

#include "core/common/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // One argument of an Exec line, quoted as the desktop entry format asks: inside double
    // quotes, `"`, `` ` ``, `$` and `\` get a backslash; then the format's string escaping doubles
    // every backslash; a literal `%` is written `%%`.
    QString quotedArgument(const QString& argument)
    {
        QString quoted;
        quoted.reserve(argument.size() + 8);
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$')
                quoted += u"\\\\"_s;
            else if (c == u'\\')
                quoted += u"\\\\\\"_s;
            if (c == u'%')
                quoted += u'%';
            quoted += c;
        }
        return u'"' + quoted + u'"';
    }

    // A plain string value: a backslash is written `\\`.
    QString escapedString(const QString& value)
    {
        QString escaped = value;
        return escaped.replace(u'\\', u"\\\\"_s);
    }

    // Writes `bytes` to `path` unless the file already holds exactly them; true when written.
    bool writeIfDifferent(const QString& path, const QByteArray& bytes)
    {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size()
            && existing.readAll() == bytes)
            return false;
        existing.close();

        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw Error(u"не удалось создать папку "_s + folder);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw Error(u"не удалось записать "_s + path + u": "_s + file.errorString());
        return true;
    }

} // namespace

QString DesktopShortcut::entryPath(const QString& dataHome)
{
    return dataHome + u"/applications/"_s + name.toString() + u".desktop"_s;
}

QString DesktopShortcut::iconPath(const QString& dataHome)
{
    return dataHome + u"/icons/hicolor/scalable/apps/"_s + name.toString() + u".svg"_s;
}

QByteArray DesktopShortcut::entryText(const QString& executable)
{
    for (const QChar c : executable) {
        if (c == u'\n' || c == u'\r' || c.unicode() == 0)
            throw Error(u"путь к программе содержит перевод строки: "_s + executable.simplified());
    }
    const QString text = u"[Desktop Entry]\n"
                         u"Type=Application\n"
                         u"Version=1.4\n"
                         u"Name=Korvane Mesh\n"
                         u"GenericName=Клиент mesh-сети LoRa\n"
                         u"Comment=Чаты, ноды и карта mesh-сети через свою радиостанцию\n"
                         u"Exec="_s
        + quotedArgument(executable) + u"\nTryExec="_s + escapedString(executable) + u"\nIcon="_s
        + name.toString()
        + u"\n"
          u"Terminal=false\n"
          u"Categories=Network;HamRadio;\n"
          u"Keywords=LoRa;mesh;radio;радио;\n"
          u"StartupNotify=true\n"
          u"StartupWMClass="_s
        + name.toString() + u"\n"_s;
    return text.toUtf8();
}

QByteArray DesktopShortcut::iconData()
{
    QFile file(u":/korvane/icons/korvane-mesh.svg"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"значок приложения не найден в сборке"_s);
    return file.readAll();
}

DesktopShortcut::Result DesktopShortcut::install(const QString& dataHome, const QString& executable)
{
    if (dataHome.isEmpty())
        throw Error(u"папка данных пользователя не известна"_s);
    Result result;
    // The icon first: an entry whose icon is missing would show a blank launcher.
    result.iconWritten = writeIfDifferent(iconPath(dataHome), iconData());
    result.entryWritten = writeIfDifferent(entryPath(dataHome), entryText(executable));
    return result;
}

} // namespace korvane
