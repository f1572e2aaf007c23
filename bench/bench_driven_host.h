#pragma once

// The end of a benchmark run in the host's real window.

#include "support/driven_host.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace korvane::bench {

// Quits the host's window and lets it go; false with `error` when the host printed a QML warning
// on the way, its close included (a run of a faulty build gives no figures). What the host
// printed is appended to the file KORVANE_BENCH_HOST_OUTPUT names, if any, for a look at it
// (QSG_RENDER_TIMING=1, QT_LOGGING_RULES...).
inline bool closeHost(std::unique_ptr<test::DrivenHost>& host, std::string& error)
{
    if (!host)
        return true;
    host->quit();
    const QString keep = qEnvironmentVariable("KORVANE_BENCH_HOST_OUTPUT");
    QFile file(keep);
    if (!keep.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray::fromStdString(host->output()));
    const QStringList warnings = host->qmlWarnings();
    host.reset();
    if (warnings.isEmpty())
        return true;
    error = "QML warnings of the host:\n" + warnings.join(u'\n').toStdString();
    return false;
}

} // namespace korvane::bench
