/*
 * Checks how PrivateFiles creates, writes, replaces and looks up files on a real file system, in a
 * temporary directory made for each test. Failures are observed through failure(), which turns a
 * raised FileError into its message, and the tests compare the start of that text. The fixture
 * changes the umask of the whole process, so SetUp and TearDown have to stay paired.
 */
#include "node_db_files.h"

#include "core/common/file_error.h"
#include "data/nodedb/private_files.h"
#include "support/file_permission_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    class PrivateFilesTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(m_dir.isValid());
            // A mask that would let everybody read new files.
            m_oldMask = ::umask(022);
        }
        void TearDown() override { ::umask(m_oldMask); }

        QString path(const QString& name) const { return m_dir.filePath(name); }

        // The message of the FileError that `action` raises.
        template <class F> static QString failure(F action)
        {
            // Only FileError is turned into text; another exception leaves the helper and fails
            // the test. The fallback text matches none of the expected beginnings, so a missing
            // error shows up too.
            try {
                action();
            } catch (const FileError& error) {
                return error.message();
            }
            return u"no failure"_s;
        }

        QTemporaryDir m_dir;
        mode_t m_oldMask = 0;
    };

    TEST_F(PrivateFilesTest, NewFilesAreTheOwnersOnly)
    {
        PrivateFiles::createEmpty(path(u"empty"_s));
        PrivateFiles::write(path(u"full"_s), QByteArray(70000, 'x'));
        // Under mask 022 a file requested with 0666 would end up as 0644, so 0600 has to come from
        // the mode PrivateFiles itself applies.
        EXPECT_EQ(test::fileMode(path(u"empty"_s)), 0600);
        EXPECT_EQ(test::fileMode(path(u"full"_s)), 0600);
        EXPECT_EQ(PrivateFiles::size(path(u"empty"_s)), 0);
        EXPECT_EQ(PrivateFiles::read(path(u"full"_s)), QByteArray(70000, 'x'));
        EXPECT_EQ(PrivateFiles::read(path(u"empty"_s)), QByteArray());
    }

    TEST_F(PrivateFilesTest, NothingIsCreatedOverWhatExists)
    {
        PrivateFiles::write(path(u"kept"_s), "old");
        // The link dangles, because its target is never made. A create that followed it would
        // succeed and leave a file named "elsewhere".
        ASSERT_TRUE(QFile::link(path(u"elsewhere"_s), path(u"link"_s)));

        EXPECT_TRUE(failure([&] {
            PrivateFiles::write(path(u"kept"_s), "new");
        }).startsWith(u"Не удалось создать файл «kept»: "_s));
        EXPECT_TRUE(failure([&] {
            PrivateFiles::createEmpty(path(u"link"_s));
        }).startsWith(u"Не удалось создать файл «link»: "_s));
        EXPECT_EQ(PrivateFiles::read(path(u"kept"_s)), "old");
        // The link was not followed.
        EXPECT_FALSE(QFile::exists(path(u"elsewhere"_s)));
        // QFile::exists looks through a link and reports false for a dangling one, while
        // PrivateFiles::exists has to count the link itself as taking the name.
        EXPECT_TRUE(PrivateFiles::exists(path(u"link"_s)));
    }

    TEST_F(PrivateFilesTest, AFailedReplaceKeepsBothFiles)
    {
        PrivateFiles::write(path(u"target"_s), "old");
        EXPECT_TRUE(failure([&] {
            PrivateFiles::replace(path(u"missing"_s), path(u"target"_s));
        }).startsWith(u"Не удалось заменить файл «target»: "_s));
        EXPECT_EQ(PrivateFiles::read(path(u"target"_s)), "old");

        PrivateFiles::write(path(u"new"_s), "new");
        PrivateFiles::replace(path(u"new"_s), path(u"target"_s));
        EXPECT_EQ(PrivateFiles::read(path(u"target"_s)), "new");
        EXPECT_FALSE(PrivateFiles::exists(path(u"new"_s)));
    }

    TEST_F(PrivateFilesTest, AnUnanswerableExistenceTestIsAFailure)
    {
        test::EnforcedFilePermissions enforced;
        if (!enforced.isActive())
            GTEST_SKIP() << "file permissions cannot be enforced here";
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"closed"_s));
        // Without search permission on the directory the lookup itself is refused. That is neither
        // "present" nor "absent", so exists() has to raise instead of returning false.
        ASSERT_EQ(::chmod(QFile::encodeName(path(u"closed"_s)).constData(), 0), 0);

        EXPECT_TRUE(failure([&] {
            PrivateFiles::exists(path(u"closed/node_1.sqlite"_s));
        }).startsWith(u"Не удалось проверить файл «node_1.sqlite»: "_s));
        // A path through a plain file simply names nothing.
        PrivateFiles::write(path(u"plain"_s), "x");
        EXPECT_FALSE(PrivateFiles::exists(path(u"plain/node_1.sqlite"_s)));
        ::chmod(QFile::encodeName(path(u"closed"_s)).constData(), 0700);
    }

} // namespace
} // namespace korvane
