/*
 * Builds database files through AppDatabase and reports what is on disk as bytes, permission bits
 * and names. All rows of one file go in within a single transaction that is waited for, so they
 * are written when the call returns.
 */
#include "node_db_files.h"

#include "data/database/app_database.h"
#include "data/database/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace korvane::test {

void writeNodeDb(
    const QString& path, std::optional<qint64> ownNum, const QList<NodeRow>& nodes, int messages)
{
    AppDatabase db({ path, Database::Threading::CallingThread });
    db.database()
        .transaction([&](Connection& connection) {
            // Without an own number my_node stays empty, even if nodes has rows.
            if (ownNum) {
                connection.execute(
                    u"INSERT INTO my_node (id, my_node_num) VALUES (0, ?)"_s, { *ownNum });
            }
            for (const NodeRow& node : nodes) {
                connection.execute(
                    u"INSERT INTO nodes (num, long_name, short_name) VALUES (?, ?, ?)"_s,
                    { node.num, node.longName, node.shortName });
            }
            // Packet ids count up from 1 because a message is unique by packet_id and from_num,
            // and the sender is the same in each row.
            for (int i = 0; i < messages; ++i) {
                connection.execute(u"INSERT INTO messages (packet_id, from_num, to_num, body, "
                                   u"rx_time) VALUES (?, 42, 4294967295, ?, ?)"_s,
                    { qint64(i + 1), u"сообщение %1"_s.arg(i), u"2025-05-01T12:00:00.000Z"_s });
            }
        })
        .waitForFinished();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

int fileMode(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The mask keeps the set-id and sticky bits too, so a comparison with 0600 also fails when one
    // of those is set.
    return int(status.st_mode & 07777);
}

QStringList filesIn(const QString& dir)
{
    // Folders and hidden entries are listed as well, so leftovers of these kinds show up in a
    // comparison.
    return QDir(dir).entryList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace korvane::test
