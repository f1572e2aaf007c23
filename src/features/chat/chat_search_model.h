#pragma once

#include "app/provider_subscription.h"
#include "features/chat/chat_message_model.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqml.h>

#include <QCoroTask>

namespace korvane {

class ProviderContainer;

// The view model of the search inside one chat: the query as typed, the messages holding every
// word of it (newest first, from the chat search of the providers), whether a search runs, its
// failure and the hint to show instead of results. Every change of the trimmed query (of two
// characters or more) starts a search; earlier searches are not cancelled, but a result of an
// older query never replaces that of a newer one. open() hands a found message to the chat's
// feed, which loads far enough back and jumps to it.
//
// Made by QML (the container is found through the engine when the component is complete) or by
// C++ with a container. Lives on the UI thread.
class KORVANE_APP_EXPORT ChatSearchModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(korvane::ChatMessageModel* results READ results CONSTANT)
    Q_PROPERTY(bool busy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // "Введите хотя бы 2 символа" for a short query, "Ничего не найдено" for an empty result,
    // else empty.
    Q_PROPERTY(QString hint READ hint NOTIFY stateChanged)
    // The trimmed query the shown results belong to.
    Q_PROPERTY(QString resultQuery READ resultQuery NOTIFY stateChanged)

public:
    // The shortest trimmed query that is searched.
    static constexpr int minimumQueryLength = 2;

    explicit ChatSearchModel(QObject* parent = nullptr);
    ChatSearchModel(ProviderContainer& container, const QString& chatId, QObject* parent = nullptr);
    ~ChatSearchModel() override;

    void classBegin() override { }
    void componentComplete() override;

    QString chatId() const { return m_chatId; }
    void setChatId(const QString& chatId);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    ChatMessageModel* results() { return &m_results; }
    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_errorText; }
    QString hint() const;
    QString resultQuery() const { return m_resultQuery; }

    // Empties the query.
    Q_INVOKABLE void clear() { setQuery({}); }
    // Opens the found message with row id `messageId` in the chat's feed; an id that is not
    // among the results does nothing.
    Q_INVOKABLE void open(qint64 messageId);
    QCoro::Task<void> openTask(qint64 messageId);

Q_SIGNALS:
    void chatIdChanged();
    void queryChanged();
    void stateChanged();

private:
    void attach(ProviderContainer& container);
    void restart();
    QCoro::Task<void> run(quint64 generation, QString chatId, QString text);

    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_nodesSubscription;
    QString m_chatId;
    QString m_query;
    // The trimmed query of the newest search; only its result is shown.
    QString m_searched;
    quint64 m_generation = 0;
    bool m_busy = false;
    bool m_hasResult = false;
    QString m_errorText;
    QString m_resultQuery;
    ChatMessageModel m_results;
};

} // namespace korvane
