#include "host/desktop_link_opener.h"

#include <QDesktopServices>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Stands in for the desktop's handlers of each scheme and records what reaches them.
    class SchemeHandler final : public QObject {
        Q_OBJECT

    public:
        QList<QUrl> received;

    public Q_SLOTS:
        void handle(const QUrl& url) { received << url; }
    };

    // The desktop receives web links and nothing else: other schemes never leave the program.
    TEST(DesktopLinkOpenerTest, PassesWebLinksToTheDesktopAndKeepsOthersBack)
    {
        SchemeHandler handler;
        const QStringList schemes { u"http"_s, u"https"_s, u"file"_s, u"javascript"_s, u"mailto"_s,
            u"ssh"_s };
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &handler, "handle");

        DesktopLinkOpener opener;
        EXPECT_TRUE(opener.open(QUrl(u"https://example.org/relay/1"_s)));
        EXPECT_TRUE(opener.open(QUrl(u"http://example.org"_s)));
        EXPECT_FALSE(opener.open(QUrl(u"file:///etc/passwd"_s)));
        EXPECT_FALSE(opener.open(QUrl(u"javascript:alert(1)"_s)));
        EXPECT_FALSE(opener.open(QUrl(u"mailto:a@example.org"_s)));
        EXPECT_FALSE(opener.open(QUrl(u"ssh://example.org"_s)));

        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        EXPECT_EQ(handler.received,
            (QList<QUrl> {
                QUrl(u"https://example.org/relay/1"_s), QUrl(u"http://example.org"_s) }));
    }

    // A map point reaches the desktop's handler of "geo:" addresses; when none takes it the call
    // says so.
    TEST(DesktopLinkOpenerTest, HandsMapPointsToTheGeoHandler)
    {
        SchemeHandler handler;
        QDesktopServices::setUrlHandler(u"geo"_s, &handler, "handle");
        DesktopLinkOpener opener;
        EXPECT_TRUE(opener.openGeo(55.75, 37.61));
        EXPECT_FALSE(opener.openGeo(95, 37.61));
        QDesktopServices::unsetUrlHandler(u"geo"_s);
        EXPECT_EQ(handler.received, QList<QUrl> { QUrl(u"geo:55.75,37.61"_s) });
    }

} // namespace
} // namespace korvane

#include "desktop_link_opener_test.moc"
