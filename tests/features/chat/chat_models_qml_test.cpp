#include "features/chat/chat_feed_model.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_search_model.h"

#include "app/provider_container.h"

#include "chat_model_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::ownNum;
    using test::waitUntil;

    class ChatModelsQmlTest : public test::ChatModelFixture { };

    // Pages declare their view models and get them wired to the engine's container.
    TEST_F(ChatModelsQmlTest, PagesDeclareTheirModels)
    {
        prepare();
        store({ { 1, 7, ownNum, {}, false, true, u"погода завтра"_s } });
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container->attachTo(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Korvane\n"
                          "QtObject {\n"
                          "  property ChatListModel list: ChatListModel { }\n"
                          "  property ChatFeedModel feed: ChatFeedModel { chatId: \"dm:7\" }\n"
                          "  property ChatSearchModel search: ChatSearchModel {\n"
                          "    chatId: \"dm:7\"; query: \"погода\" }\n"
                          "  property int conversations: list.conversations.count\n"
                          "  property int messages: feed.messages.count\n"
                          "  property int found: search.results.count\n"
                          "}",
            QUrl(u"qrc:/chat_models.qml"_s));
        std::unique_ptr<QObject> page(component.create());
        ASSERT_TRUE(page) << component.errorString().toStdString();
        EXPECT_TRUE(waitUntil([&] {
            return page->property("conversations").toInt() == 1
                && page->property("messages").toInt() == 1 && page->property("found").toInt() == 1;
        })) << page->property("conversations").toInt()
            << page->property("messages").toInt() << page->property("found").toInt();
        page.reset();
    }

} // namespace
} // namespace korvane
