#include "core/common/json_object_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(JsonObjectWriter, KeepsTheKeyOrderAndWritesValuesAsQtDoes)
    {
        EXPECT_EQ(JsonObjectWriter().toJson(), QByteArray("{}"));
        const QByteArray json = JsonObjectWriter()
                                    .add(u"zeta", 1)
                                    .add(u"alpha", 2.5)
                                    .add(u"text \"q\"", u"строка\n"_s)
                                    .add(u"none", QJsonValue(QJsonValue::Null))
                                    .add(u"nan", std::numeric_limits<double>::quiet_NaN())
                                    .add(u"list", QJsonArray { 1, true })
                                    .addRaw(u"raw", JsonObjectWriter().add(u"b", false).toJson())
                                    .toJson();
        EXPECT_EQ(json,
            QByteArray("{\"zeta\":1,\"alpha\":2.5,\"text \\\"q\\\"\":\"строка\\n\",\"none\":null,"
                       "\"nan\":null,\"list\":[1,true],\"raw\":{\"b\":false}}"));
        EXPECT_EQ(QJsonDocument::fromJson(json).object().value(u"text \"q\""_s).toString(),
            u"строка\n"_s);
    }

} // namespace
} // namespace korvane
