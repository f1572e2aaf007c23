#include "features/map/map_page_model.h"
#include "features/nodes/node_detail_model.h"
#include "features/nodes/node_filter_sheet_model.h"
#include "features/nodes/node_layout_sheet_model.h"
#include "features/nodes/node_list_model.h"
#include "features/nodes/telemetry_section_model.h"

#include "node_models_fixture.h"

#include "app/core_providers.h"

#include <QVariantMap>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::waitUntil;

    constexpr qint64 shownNum = 100;

    // Every model of a page (or sheet) that a tab or a page above it can keep out of sight, with
    // the property that says whether it is on screen and what it shows of node `shownNum`.
    struct HiddenPageCase {
        const char* name;
        std::function<std::unique_ptr<QObject>(ProviderContainer&)> make;
        const char* onScreen;
        // Whether the model shows what it has of the node.
        std::function<bool(QObject&)> shows;
    };

    template <class Model> std::unique_ptr<QObject> made(ProviderContainer& container)
    {
        return std::make_unique<Model>(container);
    }

    template <class Model> std::unique_ptr<QObject> madeFor(ProviderContainer& container)
    {
        auto model = std::make_unique<Model>(container);
        model->setNodeNum(double(shownNum));
        return model;
    }

    bool offersRouterClient(const QVariantList& chips)
    {
        for (const QVariant& chip : chips) {
            if (chip.toMap().value(u"label"_s).toString() == u"Router Client"_s)
                return true;
        }
        return false;
    }

    const HiddenPageCase hiddenPageCases[] = {
        { "node list", made<NodeListModel>, "shown",
            [](QObject& model) {
                return static_cast<NodeListModel&>(model).rows()->indexOf(double(shownNum)) >= 0;
            } },
        { "filter sheet", made<NodeFilterSheetModel>, "open",
            [](QObject& model) {
                return offersRouterClient(static_cast<NodeFilterSheetModel&>(model).roleChips());
            } },
        { "layout sheet", made<NodeLayoutSheetModel>, "open",
            [](QObject& model) { return static_cast<NodeLayoutSheetModel&>(model).hasPreview(); } },
        { "map page", made<MapPageModel>, "shown",
            [](QObject& model) { return static_cast<MapPageModel&>(model).pointCount() == 1; } },
        { "node page", madeFor<NodeDetailModel>, "shown",
            [](QObject& model) {
                auto& page = static_cast<NodeDetailModel&>(model);
                return page.isFound() && !page.isLoading();
            } },
        { "telemetry card", madeFor<TelemetrySectionModel>, "shown",
            [](QObject& model) {
                return static_cast<TelemetrySectionModel&>(model).canRequest();
            } },
    };

    class HiddenNodePagesTest : public test::NodeModelsFixture {
    protected:
        // Some query of the node rows, or the clock, is followed.
        bool followsTheTraffic()
        {
            return container->isBuilt(nodesProvider) || container->isBuilt(filteredNodesProvider)
                || container->isBuilt(mapPointsProvider)
                || container->isBuilt(nodeProvider(quint32(shownNum)))
                || container->isBuilt(clockProvider);
        }
    };

    // A page that is not on screen follows no query that a text heard runs again (the node rows,
    // one node's row) nor the clock, so no such query exists while nothing shown needs it; shown
    // again, the page shows what it had at once, and follows them again.
    TEST_F(HiddenNodePagesTest, APageOutOfSightFollowsNoNodeRows)
    {
        // Able to send, so that a node on the radio can be asked for its telemetry.
        container->overrideWith(canSendProvider, [](ProviderRef<bool>&) { return true; });
        prepare();
        NodesCompanion row = radioNode(shownNum, u"Старый роутер"_s);
        row.role = qint64(3);
        row.latitude = std::optional<double>(55.75);
        row.longitude = std::optional<double>(37.62);
        storeNode(row);
        for (const HiddenPageCase& c : hiddenPageCases) {
            SCOPED_TRACE(c.name);
            std::unique_ptr<QObject> model = c.make(*container);
            ASSERT_TRUE(waitUntil([&] { return c.shows(*model); }));
            ASSERT_TRUE(followsTheTraffic());

            ASSERT_TRUE(model->setProperty(c.onScreen, false));
            ASSERT_TRUE(waitUntil([&] { return !followsTheTraffic(); }));
            // A text heard meanwhile.
            storeNode(radioNode(shownNum + 1, u"Новая"_s, 0));
            advance(20s);
            EXPECT_FALSE(followsTheTraffic());
            EXPECT_TRUE(c.shows(*model));

            ASSERT_TRUE(model->setProperty(c.onScreen, true));
            EXPECT_TRUE(c.shows(*model));
            EXPECT_TRUE(followsTheTraffic());
            model.reset();
            ASSERT_TRUE(waitUntil([&] { return !followsTheTraffic(); }));
        }
    }

} // namespace
} // namespace korvane
