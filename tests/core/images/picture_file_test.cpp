#include "core/images/picture_file.h"

#include "core/images/image_error.h"

#include "support/task_runner.h"
#include "support/test_pictures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The bytes of a string literal, embedded zero bytes included.
    template <std::size_t N> QByteArray literalBytes(const char (&text)[N])
    {
        return QByteArray(text, qsizetype(N) - 1);
    }

    // What readNow() raised, or "<ok>" with the bytes in `*out`.
    QString pictureOutcome(const QString& path, QByteArray* out = nullptr)
    {
        try {
            const QByteArray bytes = PictureFile::readNow(path);
            if (out)
                *out = bytes;
            return u"<ok>"_s;
        } catch (const ImageError& error) {
            return error.detail();
        }
    }

    TEST(PictureFileTest, SniffsTheSignaturesOfPictureFormats)
    {
        using Format = PictureFile::Format;
        const struct {
            const char* name;
            QByteArray header;
            std::optional<Format> format;
        } cases[] = {
            { "png", literalBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"), Format::png },
            { "jpeg", literalBytes("\xff\xd8\xff\xe0\0\x10JFIF"), Format::jpeg },
            { "gif87a", literalBytes("GIF87a\x01\0"), Format::gif },
            { "gif89a", literalBytes("GIF89a"), Format::gif },
            { "webp", literalBytes("RIFF\x24\0\0\0WEBPVP8 "), Format::webp },
            { "riff of a sound", literalBytes("RIFF\x24\0\0\0WAVEfmt "), std::nullopt },
            { "png cut short", literalBytes("\x89PNG\r\n"), std::nullopt },
            { "png without its line ends", literalBytes("\x89PNG\n\n\x1a\n"), std::nullopt },
            { "text", literalBytes("hello, world"), std::nullopt },
            { "svg", literalBytes("<?xml version="), std::nullopt },
            { "empty", QByteArray(), std::nullopt },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(PictureFile::sniff(c.header), c.format);
        }
    }

    TEST(PictureFileTest, ReadsPicturesUpToTenMebibytesAndRefusesTheRest)
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString png = dir.filePath(u"tiny.png"_s);
        ASSERT_TRUE(test::writeTestFile(png, test::pngClaiming(2, 2)));

        // Exactly the limit is taken whole.
        const QString full = dir.filePath(u"full.jpg"_s);
        ASSERT_TRUE(test::writeTestFile(
            full, QByteArray("\xff\xd8\xff") + QByteArray(PictureFile::maxBytes - 3, 'j')));

        // One byte more is refused by its size; sparse, so the test writes nothing of it.
        const QString large = dir.filePath(u"large.png"_s);
        {
            QFile file(large);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("\x89PNG\r\n\x1a\n");
            ASSERT_TRUE(file.resize(11LL * 1024 * 1024));
        }
        const QString justOver = dir.filePath(u"over.gif"_s);
        ASSERT_TRUE(test::writeTestFile(
            justOver, QByteArray("GIF89a") + QByteArray(PictureFile::maxBytes - 5, 'g')));

        const QString text = dir.filePath(u"notes.png"_s);
        ASSERT_TRUE(test::writeTestFile(text, "просто текст, не картинка\n"));
        const QString empty = dir.filePath(u"empty.png"_s);
        ASSERT_TRUE(test::writeTestFile(empty, {}));
        // A pipe would block a reader that opened it; it is refused before that.
        const QString pipe = dir.filePath(u"pipe.png"_s);
        ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

        const struct {
            const char* name;
            QString path;
            QString outcome;
            qsizetype bytes;
        } cases[] = {
            { "small png", png, u"<ok>"_s, test::pngClaiming(2, 2).size() },
            { "exactly 10 MiB", full, u"<ok>"_s, PictureFile::maxBytes },
            { "11 MiB", large, u"Картинка больше 10 МБ"_s, 0 },
            { "10 MiB and a byte", justOver, u"Картинка больше 10 МБ"_s, 0 },
            { "text named .png", text, u"Файл не похож на картинку"_s, 0 },
            { "empty file", empty, u"Файл не похож на картинку"_s, 0 },
            { "missing file", dir.filePath(u"gone.png"_s), u"Не удалось прочитать файл"_s, 0 },
            { "folder", dir.path(), u"Не удалось прочитать файл"_s, 0 },
            { "named pipe", pipe, u"Не удалось прочитать файл"_s, 0 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QByteArray bytes;
            EXPECT_EQ(pictureOutcome(c.path, &bytes), c.outcome);
            EXPECT_EQ(bytes.size(), c.bytes);
        }
    }

    TEST(PictureFileTest, AHeaderClaimingHugeDimensionsIsOnlyBytes)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"huge.png"_s);
        const QByteArray claimed = test::pngClaiming(30000, 30000);
        ASSERT_TRUE(test::writeTestFile(path, claimed));
        ASSERT_LT(claimed.size(), 200);

        // On the worker thread, through the coroutine the composer awaits.
        QByteArray bytes;
        const test::TaskOutcome outcome
            = test::runTask(test::storeResult(PictureFile::read(path), &bytes));
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(test::errorText(outcome), u"<no error>"_s);
        EXPECT_EQ(bytes, claimed);

        const test::TaskOutcome refused = test::runTask(
            test::storeResult(PictureFile::read(dir.filePath(u"missing.png"_s)), &bytes));
        EXPECT_EQ(test::errorText(refused), u"Не удалось прочитать файл"_s);
    }

} // namespace
} // namespace korvane
