#pragma once

#include "app/provider_subscription.h"
#include "core/radio/journal_line.h"

#include "korvane_app_export.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QString>
#include <QTextCharFormat>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QTextDocument;

namespace korvane {

class AppRouter;
class Journal;
class ProviderContainer;

// The view model of the journal screen: mirrors the application's journal into the read-only
// text document of the page's one selectable text, one block per shown line ("hh:mm:ss text",
// coloured by kind), and holds the page's two flags (follow, node log only).
//
// Every journal change is taken as one copy of Journal::lines(), oldest first, and compared with
// the previous copy at its two ends: lines that left the front are removed from the document's
// start and new lines are appended at its end, so the view never rebuilds while the radio
// streams its log; only a clear, the filter and a theme change rebuild the document. The height
// of the blocks removed at the front is reported (frontDropped) so that a view that does not
// follow can keep its lines in place. Made by QML (the container is found through the engine) or
// by C++ with a container. UI thread.
class KORVANE_APP_EXPORT JournalPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The page's text document; the model writes its blocks.
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(bool follow READ follow WRITE setFollow NOTIFY followChanged)
    Q_PROPERTY(bool nodeOnly READ nodeOnly WRITE setNodeOnly NOTIFY nodeOnlyChanged)
    // Lines in the document, and lines in the journal.
    Q_PROPERTY(int shownCount READ shownCount NOTIFY linesChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY linesChanged)

public:
    // How close to the end a user's scroll must stop for the view to follow new lines.
    static constexpr qreal followDistance = 24;

    explicit JournalPageModel(QObject* parent = nullptr);
    explicit JournalPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~JournalPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    // "hh:mm:ss" of the line's local time.
    static QString timeText(const QDateTime& time);
    // The time, a blank and the text: what a line shows and what is copied.
    static QString lineText(const JournalLine& line);
    // The lines as the copy action puts them on the clipboard: one per line, joined by "\n".
    static QString copyText(const QList<JournalLine>& lines);
    // The text as one row of the view: control characters (line breaks among them) and the
    // document's own separators are shown as visible symbols, so one line stays one row.
    static QString rowText(const QString& text);

    QQuickTextDocument* document() const { return m_quickDocument; }
    void setDocument(QQuickTextDocument* document);
    // The same for a plain document (tests and benchmarks without a view).
    void setTextDocument(QTextDocument* document);
    QTextDocument* textDocument() const { return m_document; }

    bool follow() const { return m_follow; }
    void setFollow(bool follow);
    bool nodeOnly() const { return m_nodeOnly; }
    void setNodeOnly(bool nodeOnly);
    int shownCount() const { return m_shownCount; }
    int totalCount() const { return int(m_lines.size()); }

    // A user's scroll started, reversed or stopped at `position` of `maxPosition`: follow turns
    // on within followDistance of the end and off beyond it.
    Q_INVOKABLE void userScrolled(qreal position, qreal maxPosition);
    // Puts every journal line (whatever the filter) on the clipboard and shows
    // "Журнал скопирован".
    Q_INVOKABLE void copyAll();
    // Empties the in-memory journal; its file keeps what it has.
    Q_INVOKABLE void clear();
    // Opens a fresh report form at "/settings/report" in place of what is shown: a report page
    // already on the settings tab (perhaps showing a sent report) is closed first.
    Q_INVOKABLE static void openReport(korvane::AppRouter* router);

Q_SIGNALS:
    void documentChanged();
    void followChanged();
    void nodeOnlyChanged();
    // The document changed (lines added, dropped or all replaced).
    void linesChanged();
    // Blocks `height` pixels high left the start of the document.
    void frontDropped(qreal height);

private:
    void attach(ProviderContainer& container);
    void onJournalChanged();
    bool shows(const JournalLine& line) const;
    QTextCharFormat formatOf(JournalKind kind) const;
    void rebuild();
    void appendLines(const QList<JournalLine>& lines, qsizetype from);
    void dropFront(int blocks);

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<Journal> m_journal;
    ProviderSubscription m_subscription;
    QPointer<QQuickTextDocument> m_quickDocument;
    QPointer<QTextDocument> m_document;
    QList<JournalLine> m_lines;
    int m_shownCount = 0;
    bool m_follow = true;
    bool m_nodeOnly = false;
};

} // namespace korvane
