#pragma once

#include "app/provider_subscription.h"
#include "features/settings/data_mirror/node_databases_page_rows.h"

#include "korvane_app_export.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

template <class T> class QPromise;

namespace korvane {

class ProviderContainer;

// The view model of the data page: the kept node databases (from the list provider) and the five
// actions on them and on the application database: export to a file, delete, import a node
// database, export and import the application settings. Every action ends in at most one
// information toast; a cancelled dialog ends it silently. The questions the actions ask (delete,
// replace, the two settings confirmations) go to the view through `confirmAsked`, answered by
// answer(); a question left unanswered when the page goes counts as no.
//
// Files never pass through the UI thread: an import hands the chosen path to the store, which
// copies it on its own thread; an export is written owner-only through QSaveFile on a pool
// thread, so a file that cannot be written is reported, never announced as saved. Made by QML
// (the container is found through the engine) or by C++ with a container. UI thread; a
// continuation that finds the page gone changes and shows nothing.
class KORVANE_APP_EXPORT NodeDatabasesPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The list is being read for the first time.
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    // "Не удалось прочитать: " and the error while the list cannot be read; else empty.
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged)
    Q_PROPERTY(korvane::NodeDatabasesPageRows* rows READ rows CONSTANT)

public:
    // The size of a database as the page writes it: from 1 MiB on, MiB with one decimal after a
    // point and " МБ"; below, whole KiB rounded up and " КБ".
    static QString sizeText(qint64 bytes);

    explicit NodeDatabasesPageModel(QObject* parent = nullptr);
    explicit NodeDatabasesPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~NodeDatabasesPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    bool isLoading() const { return m_loading; }
    const QString& failureText() const { return m_failureText; }
    NodeDatabasesPageRows* rows() { return &m_rows; }

    // Writes a compacted copy of the database of `num` to a file the user picks.
    Q_INVOKABLE void exportDb(qint64 num);
    // Asks, then deletes the database of `num` (never the one in use).
    Q_INVOKABLE void deleteDb(qint64 num);
    // Installs a node database from a file the user picks.
    Q_INVOKABLE void importDb();
    // Asks, then writes a compacted copy of the application database to a file the user picks.
    Q_INVOKABLE void exportApp();
    // Asks, then takes over the settings of an application database file the user picks.
    Q_INVOKABLE void importApp();
    // The user's answer to the question of the last confirmAsked.
    Q_INVOKABLE void answer(bool yes);

    // Writes `bytes` to `path` through a save file made owner-only; FileError when that fails.
    // Blocking: run it off the UI thread.
    static void writeExport(const QString& path, const QByteArray& bytes);

Q_SIGNALS:
    void stateChanged();
    // The view shows a confirmation dialog and answers through answer().
    void confirmAsked(
        const QString& title, const QString& text, const QString& actionText, bool destructive);

private:
    void attach(ProviderContainer& container);
    bool usable() const;
    // True only when the user pressed the action; false too when the page went meanwhile.
    QCoro::Task<bool> confirm(QString title, QString text, QString actionText, bool destructive);
    // Asks the question and hands back the future of its answer (none when the page goes).
    QFuture<bool> ask(
        const QString& title, const QString& text, const QString& actionText, bool destructive);
    QString entryName(quint32 num) const;

    QCoro::Task<void> exportDbTask(quint32 num);
    QCoro::Task<void> deleteDbTask(quint32 num);
    QCoro::Task<void> importDbTask();
    QCoro::Task<void> exportAppTask();
    QCoro::Task<void> importAppTask();
    // Saves what `exporting` brings to a file the user picks, offering the export name of `num`
    // (none: the application database); one toast: `savedText`, or the failure.
    QCoro::Task<void> exportToFile(QFuture<QByteArray> exporting, std::optional<quint32> num,
        QString title, QString savedText);
    // Saves `bytes` under the name offered; true when saved, false when the user cancelled.
    QCoro::Task<bool> saveBytes(QByteArray bytes, QString title, QString suggestedName);
    // The path of the file the user chose to open; none when cancelled or the page went.
    QCoro::Task<std::optional<QString>> pickFile(QString title);

    QPointer<ProviderContainer> m_container;
    NodeDatabasesPageRows m_rows;
    bool m_loading = true;
    QString m_failureText;
    std::shared_ptr<QPromise<bool>> m_question;
    ProviderSubscription m_listSubscription;
};

} // namespace korvane
