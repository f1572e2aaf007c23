/*
 * Checks reading a device name from a small text file, with nullopt for a missing, unreadable,
 * blank or overlong one. Most cases use a temporary file in place of the system's own; the last
 * test asks the real machine and can only check the shape of the answer.
 */
#include "core/diagnostics/device_model.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    struct ModelCase {
        const char* name;
        QByteArray content;
        std::optional<QString> model;
    };

    TEST(DeviceModelTest, ReadsTheProductName)
    {
        // The length 12 is passed because a plain C string would end at the zero byte and the case
        // would lose its junk. Name and closing zero must fit in 256 bytes, so 255 is the longest
        // name; a longer one is refused, not cut.
        const std::array cases {
            ModelCase { "usual", "ThinkPad X1 Carbon Gen 9\n", u"ThinkPad X1 Carbon Gen 9"_s },
            ModelCase { "no line end", "Standard PC (Q35 + ICH9, 2009)",
                u"Standard PC (Q35 + ICH9, 2009)"_s },
            ModelCase { "stops at a zero byte", QByteArray("Model A\0junk", 12), u"Model A"_s },
            ModelCase { "bytes as Latin-1", "Caf\xe9 Book\n", u"Caf\u00e9 Book"_s },
            ModelCase { "255 bytes fit", QByteArray(255, 'M') + '\n', QString(255, u'M') },
            ModelCase {
                "256 bytes leave no room for the zero", QByteArray(256, 'M') + '\n', std::nullopt },
            ModelCase { "far too long", QByteArray(5000, 'M'), std::nullopt },
            ModelCase { "empty", "\n", std::nullopt },
            ModelCase { "blank", "   \n", std::nullopt },
        };
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const ModelCase& c : cases) {
            SCOPED_TRACE(c.name);
            const QString path = dir.filePath(u"product_name"_s);
            QFile file(path);
            // The cases share one path, so the content of the case before must go first. Closing
            // before the read puts buffered bytes on disk.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.content);
            file.close();
            EXPECT_EQ(deviceModel(path), c.model);
        }
        EXPECT_EQ(deviceModel(dir.filePath(u"missing"_s)), std::nullopt);
        EXPECT_EQ(deviceModel(dir.path()), std::nullopt); // a folder cannot be read
    }

    TEST(DeviceModelTest, ThisMachineGivesATextOrNone)
    {
        const std::optional<QString> model = deviceModel();
        // A machine may have no usable name, so nullopt passes too.
        if (model) {
            EXPECT_FALSE(model->isEmpty());
            EXPECT_LT(model->size(), 256);
            EXPECT_FALSE(model->contains(u'\n'));
        }
        EXPECT_EQ(reportPlatformName(), u"linux"_s);
    }

} // namespace
} // namespace korvane
