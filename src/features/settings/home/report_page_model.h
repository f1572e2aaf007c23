#pragma once

#include "app/provider_subscription.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace korvane {

class AppRouter;
class ProviderContainer;
class ReportFlow;

// The view model of the report screen for one visit: holds the visit's ReportFlow (the provider
// makes it, already collecting, when the page opens, and disposes of it when the page goes, so
// every visit collects afresh), the comment and contact the user types, and everything the form
// and the sent view show. The fields' limits are kept here, since a text area has no maximum
// length: an edit that would pass it loses the characters it brought beyond it, never half of a
// surrogate pair. Made by QML (the container is found through the engine) or by C++ with a
// container. UI thread.
class KORVANE_APP_EXPORT ReportPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // "collecting", "ready", "sending", "sent" or "failed"; "" before the flow came.
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(bool sent READ isSent NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The report was collected: the preview and the journal row show.
    Q_PROPERTY(bool collected READ isCollected NOTIFY changed)
    Q_PROPERTY(QString preview READ preview NOTIFY changed)
    // "N строк, K КБ" of the report's journal.
    Q_PROPERTY(QString logSummary READ logSummary NOTIFY changed)
    // "Ошибка: " and the flow's error; "" without one.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // False when this build names no report service.
    Q_PROPERTY(bool hasUploader READ hasUploader NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool sending READ isSending NOTIFY changed)
    Q_PROPERTY(QString sentId READ sentId NOTIFY changed)
    Q_PROPERTY(QString comment READ comment NOTIFY commentChanged)
    Q_PROPERTY(QString contact READ contact NOTIFY contactChanged)
    Q_PROPERTY(QString commentCounter READ commentCounter NOTIFY commentChanged)
    Q_PROPERTY(QString contactCounter READ contactCounter NOTIFY contactChanged)

public:
    static constexpr qsizetype maxCommentLength = 2000;
    static constexpr qsizetype maxContactLength = 200;
    // The screen of the report's journal, opened over this one (it has no route of its own).
    static constexpr QStringView logViewName = u"ReportLogPage";

    explicit ReportPageModel(QObject* parent = nullptr);
    explicit ReportPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~ReportPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    // The journal row's subtitle: the line count, " строк, ", the characters divided by 1024
    // rounded half away from zero, " КБ".
    static QString logSummaryText(qsizetype lines, qsizetype characters);
    // `text` after an edit that left the cursor at `cursor`, kept within `max` UTF-16 units by
    // removing what the edit brought beyond it (the units before the cursor, a surrogate pair
    // whole); its "text" and the new "cursor".
    static QVariantMap limitEdit(const QString& text, int cursor, qsizetype max);

    QString stage() const;
    bool isSent() const;
    QString title() const;
    bool isCollected() const;
    QString preview() const;
    QString logSummary() const;
    QString errorText() const;
    bool hasUploader() const;
    bool canSend() const;
    bool isSending() const;
    QString sentId() const;
    const QString& comment() const { return m_comment; }
    const QString& contact() const { return m_contact; }
    QString commentCounter() const;
    QString contactCounter() const;

    // The field's text after an edit with the cursor at `cursor`: keeps it within the limit and
    // returns what the field is to show ("text", "cursor").
    Q_INVOKABLE QVariantMap editComment(const QString& text, int cursor);
    Q_INVOKABLE QVariantMap editContact(const QString& text, int cursor);
    // A paste of `pasted` over the selection [start, end) of the field's `text`, done here so that
    // a huge clipboard never reaches the field; what the field is to show.
    Q_INVOKABLE QVariantMap pasteComment(
        const QString& text, int start, int end, const QString& pasted);
    Q_INVOKABLE QVariantMap pasteContact(
        const QString& text, int start, int end, const QString& pasted);
    // Sends the report with the comment and contact as typed (the flow trims them).
    Q_INVOKABLE void send();
    // Puts the sent report's number on the clipboard and shows "Номер скопирован".
    Q_INVOKABLE void copyId();
    // Opens the log view ("Журнал для отчёта") with the collected report's journal above this
    // page; nothing before the report is collected.
    Q_INVOKABLE void openLog(korvane::AppRouter* router);

Q_SIGNALS:
    void changed();
    void commentChanged();
    void contactChanged();

private:
    void attach(ProviderContainer& container);

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<ReportFlow> m_flow;
    ProviderSubscription m_flowSubscription;
    QString m_comment;
    QString m_contact;
};

} // namespace korvane
