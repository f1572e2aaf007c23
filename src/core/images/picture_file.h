#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace korvane {

// Reads the picture file the user picked for an upload. The file's size is checked before a
// byte is read, and the read never takes more than the limit, so a huge file (or one that grows
// meanwhile) costs nothing; its first bytes must carry the signature of a picture format (PNG,
// JPEG, GIF, WebP). Nothing is decoded: a picture whose header claims enormous dimensions is just
// bytes here, and the image service judges it. read() does the file work on a worker thread;
// the rest is pure and safe on any thread. Failures are ImageErrors with the texts the chat
// shows.
class KORVANE_APP_EXPORT PictureFile {
public:
    enum class Format { png, jpeg, gif, webp };

    // The largest file taken: 10 MiB, the image service's own limit.
    static constexpr qsizetype maxBytes = 10LL * 1024 * 1024;
    // How many leading bytes sniff() needs at most.
    static constexpr qsizetype headerBytes = 12;

    // The format whose signature `header` starts with; none for anything else.
    static std::optional<Format> sniff(QByteArrayView header);
    // The file dialog's filter of picture files.
    static QStringList nameFilters();

    // The bytes of the regular file at `path`. ImageError "Картинка больше 10 МБ" above
    // maxBytes (nothing read), "Файл не похож на картинку" without a picture signature,
    // "Не удалось прочитать файл" when it is not a readable regular file. Blocks: call it off
    // the UI thread, or use read().
    static QByteArray readNow(const QString& path);
    // readNow() on a worker thread.
    static QCoro::Task<QByteArray> read(QString path);
};

} // namespace korvane
