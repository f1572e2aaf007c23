#include "core/images/uploaded_image.h"

#include "support/test_support.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    std::optional<UploadedImage> read(const char* json)
    {
        return UploadedImage::fromJson(QJsonDocument::fromJson(json).object());
    }

    TEST(UploadedImageTest, ReadsAndWritesExpiryInUtc)
    {
        const auto image
            = read(R"({"id":"Ab3dE9x","url":"https://img.example/Ab3dE9x",)"
                   R"("delete_token":"t-1","expires_at":"2026-02-01T15:30:00+03:00"})");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->id, u"Ab3dE9x"_s);
        EXPECT_EQ(image->expiresAt, QDateTime(QDate(2026, 2, 1), QTime(12, 30), Qt::UTC));
        const QJsonObject json = image->toJson();
        EXPECT_EQ(json.value(u"expires_at").toString(), u"2026-02-01T12:30:00Z"_s);
        EXPECT_EQ(json.value(u"delete_token").toString(), u"t-1"_s);
        EXPECT_EQ(UploadedImage::fromJson(json), image);
        // Without an offset the service's time is UTC, not the machine's.
        const auto bare = read(R"({"id":"a","url":"u","delete_token":"t",)"
                               R"("expires_at":"2026-02-01T12:30:00"})");
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->expiresAt, image->expiresAt);
    }

    TEST(UploadedImageTest, RefusesIncompleteObjects)
    {
        const char* broken[] = {
            R"({"url":"u","delete_token":"t","expires_at":"2026-02-01T12:30:00Z"})",
            R"({"id":"a","delete_token":"t","expires_at":"2026-02-01T12:30:00Z"})",
            R"({"id":"a","url":"u","expires_at":"2026-02-01T12:30:00Z"})",
            R"({"id":"a","url":"u","delete_token":"t"})",
            R"({"id":"a","url":"u","delete_token":"t","expires_at":"soon"})",
            R"({"id":7,"url":"u","delete_token":"t","expires_at":"2026-02-01T12:30:00Z"})",
        };
        for (const char* json : broken) {
            SCOPED_TRACE(json);
            EXPECT_FALSE(read(json));
        }
        EXPECT_FALSE(UploadedImage::fromJson(QJsonValue(u"text"_s)));
    }

} // namespace
} // namespace korvane
