#include "core/common/gzip.h"

#include "support/gunzip.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <array>

namespace korvane {
namespace {

    QByteArray noise(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (char& byte : bytes)
            byte = char(generator.bounded(256));
        return bytes;
    }

    TEST(GzipTest, GunzipGivesBackTheInput)
    {
        const std::array<std::pair<const char*, QByteArray>, 4> inputs { {
            { "empty", QByteArray() },
            { "one line", QByteArray("2026-01-01T12:00:00+03:00 info  Запуск приложения\n") },
            { "3 MiB of journal",
                QByteArray("2026-01-01T12:00:00+03:00 info  line\n")
                    .repeated(3 * 1024 * 1024 / 37) },
            { "incompressible", noise(300000) },
        } };
        for (const auto& [name, input] : inputs) {
            SCOPED_TRACE(name);
            const QByteArray gzip = gzipCompress(input);
            // gzip magic, deflate, and XFL 0: zlib marks levels 2 to 8 so.
            ASSERT_GE(gzip.size(), 18);
            EXPECT_EQ(gzip.left(3), QByteArray("\x1f\x8b\x08"));
            EXPECT_EQ(gzip.at(8), '\0');
            EXPECT_EQ(test::gunzip(gzip), input);
        }
    }

    TEST(GzipTest, LevelsTradeSizeForSpeed)
    {
        const QByteArray journal = QByteArray("12:00:00 info  ").repeated(20000) + noise(20000);
        const QByteArray stored = gzipCompress(journal, 0);
        const QByteArray fast = gzipCompress(journal, 1);
        const QByteArray best = gzipCompress(journal, 9);
        EXPECT_GT(stored.size(), journal.size());
        EXPECT_LT(fast.size(), journal.size() / 4);
        EXPECT_LE(best.size(), fast.size());
        EXPECT_EQ(fast.at(8), '\x04');
        EXPECT_EQ(best.at(8), '\x02');
        for (const QByteArray& gzip : { stored, fast, best })
            EXPECT_EQ(test::gunzip(gzip), journal);
    }

} // namespace
} // namespace korvane
