#pragma once

#include "app/provider_subscription.h"
#include "core/radio/journal_line.h"

#include "korvane_app_export.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace korvane {

class AppRouter;
class Journal;
class ProviderContainer;

// The view model of the journal screen: the shown journal lines as a list model, one row per
// line ("hh:mm:ss text" in its kind's colour), the page's two flags (follow, node log only) and
// the one text selection that spans the rows.
//
// Every journal change is read from Journal::lines(), oldest first, and placed against the rows by
// the journal's running line numbers (never by the lines' values, which repeat): rows whose lines
// left the front (a clear takes them all) are removed at the start and new lines are inserted at
// the end, so the list view keeps its items, its position and the selection while the radio
// streams its log; only the filter replaces the rows. The journal's list is not kept between
// changes: held here, it would make the journal's next append copy all its lines, a copy of the
// whole journal for each new line. The selection runs from an anchor to a cursor, each a row and
// a character in that row's text; rows dropped at the front take their part of it along. Made by
// QML (the container is found through the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT JournalPageModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool follow READ follow WRITE setFollow NOTIFY followChanged)
    Q_PROPERTY(bool nodeOnly READ nodeOnly WRITE setNodeOnly NOTIFY nodeOnlyChanged)
    // Rows shown, and lines in the journal.
    Q_PROPERTY(int shownCount READ shownCount NOTIFY linesChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY linesChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)

public:
    enum Role { TextRole = Qt::UserRole + 1, ColorRole, SelectionStartRole, SelectionEndRole };

    // How close to the end a user's scroll must stop for the view to follow new lines.
    static constexpr qreal followDistance = 24;

    explicit JournalPageModel(QObject* parent = nullptr);
    explicit JournalPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~JournalPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    // "hh:mm:ss" of the line's local time.
    static QString timeText(const QDateTime& time);
    // The time, a blank and the text: what the copy action copies of a line.
    static QString lineText(const JournalLine& line);
    // The lines as the copy action puts them on the clipboard: one per line, joined by "\n".
    static QString copyText(const QList<JournalLine>& lines);
    // The text as one row of the view: line and paragraph breaks are shown as "↵", other control
    // characters as "�", so one line stays one row.
    static QString rowText(const QString& text);

    bool follow() const { return m_follow; }
    void setFollow(bool follow);
    bool nodeOnly() const { return m_nodeOnly; }
    void setNodeOnly(bool nodeOnly);
    int shownCount() const { return int(m_rows.size()); }
    int totalCount() const { return int(m_lineCount); }
    bool hasSelection() const;
    QString selectedText() const;
    // The row's text as shown ("" outside).
    Q_INVOKABLE QString rowAt(int row) const;

    // A user's scroll started, reversed or stopped at `position` of `maxPosition`: follow turns
    // on within followDistance of the end and off beyond it.
    Q_INVOKABLE void userScrolled(qreal position, qreal maxPosition);
    // A press at character `position` of `row`: the selection starts there, empty.
    Q_INVOKABLE void selectFrom(int row, int position);
    // A drag to character `position` of `row`: the selection runs from the press to there.
    Q_INVOKABLE void selectTo(int row, int position);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // Puts the selected text on the clipboard (nothing without a selection).
    Q_INVOKABLE void copySelection();
    // Puts every journal line (whatever the filter) on the clipboard and shows
    // "Журнал скопирован".
    Q_INVOKABLE void copyAll();
    // Empties the in-memory journal; its file keeps what it has.
    Q_INVOKABLE void clear();
    // Opens a fresh report form at "/settings/report" in place of what is shown: a report page
    // already on the settings tab (perhaps showing a sent report) is closed first.
    Q_INVOKABLE static void openReport(korvane::AppRouter* router);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void followChanged();
    void nodeOnlyChanged();
    // Rows were added, dropped or replaced.
    void linesChanged();
    void selectionChanged();

private:
    // A shown line with its running number in the journal.
    struct Row {
        JournalLine line;
        quint64 sequence = 0;
    };
    struct TextPoint {
        int row = 0;
        int position = 0;
        friend auto operator<=>(const TextPoint&, const TextPoint&) = default;
    };

    void attach(ProviderContainer& container);
    void onJournalChanged();
    bool shows(const JournalLine& line) const;
    QColor colorOf(JournalKind kind) const;
    void rebuild(const QList<JournalLine>& lines);
    void appendRows(const QList<JournalLine>& lines, qsizetype from);
    void dropRows(int count);
    void setSelection(TextPoint anchor, TextPoint cursor);
    // The rows the selection touches, to repaint.
    void selectionRowsChanged(int first, int last);

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<Journal> m_journal;
    ProviderSubscription m_subscription;
    // The journal's lines at its last change, and the running number of the first of them.
    qsizetype m_lineCount = 0;
    quint64 m_firstSequence = 0;
    QList<Row> m_rows;
    bool m_follow = true;
    bool m_nodeOnly = false;
    bool m_selecting = false;
    TextPoint m_anchor;
    TextPoint m_cursor;
};

} // namespace korvane
