#include "features/settings/data_mirror/node_databases_page_model.h"

#include "core/common/file_error.h"
#include "data/nodedb/node_db_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(NodeDatabasesPageModelTest, SizesAreMebibytesWithAPointOrKibibytesRoundedUp)
    {
        const struct {
            qint64 bytes;
            QString text;
        } sizeCases[] = {
            { 0, u"0 КБ"_s },
            { 1, u"1 КБ"_s },
            { 1024, u"1 КБ"_s },
            { 1025, u"2 КБ"_s },
            { 1048575, u"1024 КБ"_s },
            { 1048576, u"1.0 МБ"_s },
            // Just above 1.05 MiB, and just below.
            { 1101005, u"1.1 МБ"_s },
            { 1100000, u"1.0 МБ"_s },
            { 5LL * 1024 * 1024 * 1024, u"5120.0 МБ"_s },
        };
        for (const auto& c : sizeCases) {
            SCOPED_TRACE(c.bytes);
            EXPECT_EQ(NodeDatabasesPageModel::sizeText(c.bytes), c.text);
        }
    }

    TEST(NodeDatabasesPageModelTest, AnExportIsWrittenOwnerOnlyOrFailsWithTheReason)
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(u"out.sqlite"_s);
        // A file that was there, readable by all, is replaced by an owner-only one.
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        QFile::setPermissions(path,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther);
        NodeDatabasesPageModel::writeExport(path, QByteArray("SQLite format 3\0 and more", 25));
        EXPECT_EQ(test::fileBytes(path), QByteArray("SQLite format 3\0 and more", 25));
        EXPECT_EQ(test::fileMode(path), 0600);

        try {
            NodeDatabasesPageModel::writeExport(dir.filePath(u"no/such/x.sqlite"_s), "x");
            ADD_FAILURE() << "no failure";
        } catch (const FileError& error) {
            EXPECT_TRUE(error.message().startsWith(u"«x.sqlite»: "_s))
                << error.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(dir.filePath(u"no"_s)));
    }

} // namespace
} // namespace korvane
