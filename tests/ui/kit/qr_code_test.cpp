#include "core/platform/qr_decoder.h"
#include "ui/kit/qr_code.h"
#include "ui/kit/qr_image_provider.h"
#include "ui/kit/qr_images.h"

#include <QQmlEngine>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // A link about as long as a full set of eight channels with 32-byte keys makes.
    QString qrLongLink() { return u"https://example.org/e/#"_s + QString(620, u'A') + u"xyz-_"_s; }

    // Every module of `code` drawn at `side` pixels is one uniform square of pure black or
    // white, and what lies outside the modules is white.
    void expectCrisp(const QrCode& code, const QImage& image)
    {
        const int module = image.width() / code.width();
        const int origin = (image.width() - module * code.width()) / 2;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int mx = (x - origin) < 0 ? -1 : (x - origin) / module;
                const int my = (y - origin) < 0 ? -1 : (y - origin) / module;
                const bool inside = mx >= 0 && my >= 0 && mx < code.width() && my < code.width();
                const QRgb want
                    = inside && code.isDark(mx, my) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                if ((image.pixel(x, y) & 0xffffff) != (want & 0xffffff)) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    return;
                }
            }
        }
    }

    TEST(QrCodeTest, DrawsCrispModulesOnWhiteAtTheAskedSize)
    {
        const std::optional<QrCode> code = QrCode::encode(qrLongLink());
        ASSERT_TRUE(code);
        for (const int side : { QrCode::defaultSide, 520, 97 }) {
            SCOPED_TRACE(side);
            const QImage image = code->render(side);
            EXPECT_EQ(image.size(), QSize(side, side));
            EXPECT_GE(image.width() / code->width(), 1);
            expectCrisp(*code, image);
        }
        // Smaller than one pixel per module: the picture grows to hold every module.
        EXPECT_EQ(code->render(10).width(), code->width());
    }

    TEST(QrCodeTest, TextsThatMakeNoCode)
    {
        EXPECT_FALSE(QrCode::encode(QString()));
        EXPECT_FALSE(QrCode::encode(QString(3000, u'x')));
        EXPECT_FALSE(QrImages::fits(QString(16385, u'x')));
        EXPECT_TRUE(QrImages::fits(u"hello"_s));
        // A NUL character and Cyrillic travel as their UTF-8 bytes.
        const QString mixed = u"a\u0000b Дача"_s;
        const std::optional<QrCode> code = QrCode::encode(mixed);
        ASSERT_TRUE(code);
        EXPECT_EQ(QrDecoder::decode(code->render()), QStringList { mixed });
    }

    TEST(QrCodeTest, ProviderDrawsTheTextItsSourceNames)
    {
        QrImageProvider provider;
        const QString text = qrLongLink() + u"?add=true%20#"_s;
        const QString source = QrImages::source(text);
        ASSERT_TRUE(source.startsWith(u"image://qr/"_s));
        const QString id = source.mid(QStringLiteral("image://qr/").size());
        EXPECT_FALSE(id.contains(u'#') || id.contains(u'/') || id.contains(u'%'));
        EXPECT_EQ(QrImageProvider::textOf(id), text);

        QSize size;
        const QImage shown = provider.requestImage(id, &size, {});
        EXPECT_EQ(size, QSize(QrCode::defaultSide, QrCode::defaultSide));
        EXPECT_EQ(QrDecoder::decode(shown), QStringList { text });
        EXPECT_EQ(provider.requestImage(id, &size, QSize(520, 520)).width(), 520);

        // Too long, or no base64url at all: no picture, so the image shows its error state.
        for (const QString& bad :
            { QrImages::source(QString(4000, u'x')).mid(11), u"***"_s, QString() }) {
            SCOPED_TRACE(bad.left(20).toStdString());
            size = QSize(1, 1);
            EXPECT_TRUE(provider.requestImage(bad, &size, {}).isNull());
            EXPECT_FALSE(size.isValid());
        }
    }

    TEST(QrCodeTest, InstalledOnceOnAnEngine)
    {
        QQmlEngine engine;
        QrImageProvider::installOn(engine);
        QQmlImageProviderBase* first = engine.imageProvider(u"qr"_s);
        ASSERT_NE(first, nullptr);
        QrImageProvider::installOn(engine);
        EXPECT_EQ(engine.imageProvider(u"qr"_s), first);
    }

} // namespace
} // namespace korvane
