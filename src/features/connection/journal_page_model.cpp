/*
 * Turns the journal into filtered list rows and keeps a text selection over them. attach()
 * connects to the journal and fills the rows once; after that each change signal reaches
 * onJournalChanged(), which drops rows at the front and appends at the end, or rebuilds when the
 * numbering has gone back. m_firstSequence and m_lineCount describe the journal as last seen and
 * must be updated before rows are numbered from them. The selection is stored as row indexes, so
 * whatever removes or replaces rows must also shift or end it.
 */
#include "features/connection/journal_page_model.h"

#include "app/app_router.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/radio/journal.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

using namespace Qt::StringLiterals;

namespace korvane {

JournalPageModel::JournalPageModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

JournalPageModel::JournalPageModel(ProviderContainer& container, QObject* parent)
    : QAbstractListModel(parent)
{
    attach(container);
}

JournalPageModel::~JournalPageModel() = default;

void JournalPageModel::componentComplete()
{
    // The container constructor has already attached; attaching again would connect the signals
    // twice.
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void JournalPageModel::attach(ProviderContainer& container)
{
    // Without a journal the model stays empty, and the methods that can run before attaching test
    // m_journal for null.
    if (container.isDisposed())
        return;
    m_container = &container;
    // The journal lives for the whole run; its own signal tells each change, one at a time.
    m_subscription = container.listen(journalProvider, [](const auto&) {});
    // Set before the connection, because onJournalChanged() uses m_journal without a test.
    m_journal = container.read(journalProvider);
    connect(m_journal.get(), &Journal::changed, this, &JournalPageModel::onJournalChanged);
    // Colours come from the theme; a new theme recolours every row.
    connect(Theme::instance(), &Theme::changed, this, [this] {
        // Colours are not stored in the rows but looked up by data(), so announcing the role is
        // enough. An empty list is skipped because its last row would be -1, which gives no valid
        // index.
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), { ColorRole });
    });
    const QList<JournalLine> lines = m_journal->lines();
    // Both values come before rebuild(), which numbers its rows from m_firstSequence.
    m_lineCount = lines.size();
    m_firstSequence = m_journal->firstSequence();
    rebuild(lines);
}

QString JournalPageModel::timeText(const QDateTime& time) { return time.toString(u"HH:mm:ss"_s); }

QString JournalPageModel::lineText(const JournalLine& line)
{
    // Keeps the text raw, line breaks included, unlike rowAt(), which shows them as marks. So
    // copyAll() yields the original text and copySelection() the text as shown.
    return timeText(line.time()) + u' ' + line.text();
}

QString JournalPageModel::copyText(const QList<JournalLine>& lines)
{
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += u'\n';
        text += lineText(lines[i]);
    }
    return text;
}

QString JournalPageModel::rowText(const QString& text)
{
    QString row = text;
    // Replaces one unit by one unit, so the length stays the same: a text with "\r\n" in it shows
    // two arrows. Tabs are kept.
    for (QChar& c : row) {
        const char16_t unit = c.unicode();
        if (unit == u'\t')
            continue;
        if (unit == u'\n' || unit == u'\r' || unit == 0x2028 || unit == 0x2029)
            c = QChar(char16_t(0x21b5)); // ↵
        else if (unit < 0x20 || unit == 0x7f)
            c = QChar(QChar::ReplacementCharacter);
    }
    return row;
}

QString JournalPageModel::rowAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const JournalLine& line = m_rows[row].line;
    return timeText(line.time()) + u' ' + rowText(line.text());
}

void JournalPageModel::setFollow(bool follow)
{
    if (follow == m_follow)
        return;
    m_follow = follow;
    Q_EMIT followChanged();
}

void JournalPageModel::setNodeOnly(bool nodeOnly)
{
    if (nodeOnly == m_nodeOnly)
        return;
    m_nodeOnly = nodeOnly;
    // Sent before the rows are replaced, so a handler still sees the old rows; linesChanged from
    // rebuild() follows.
    Q_EMIT nodeOnlyChanged();
    rebuild(m_journal ? m_journal->lines() : QList<JournalLine>());
}

void JournalPageModel::userScrolled(qreal position, qreal maxPosition)
{
    // With a maxPosition of 1000, stopping at 976 or beyond turns follow on and 975 turns it off.
    // A list that fits its view has a maxPosition of 0 and follows.
    setFollow(position >= maxPosition - followDistance);
}

// --- selection

bool JournalPageModel::hasSelection() const { return m_selecting && m_anchor != m_cursor; }

QString JournalPageModel::selectedText() const
{
    if (!hasSelection())
        return {};
    // The cursor may lie before the anchor, so the ends are ordered first, by row and then by
    // position. With the anchor at row 2, position 5 and the cursor at row 0, position 3, the text
    // is row 0 from 3, all of row 1 and the first 5 characters of row 2.
    const TextPoint first = std::min(m_anchor, m_cursor);
    const TextPoint last = std::max(m_anchor, m_cursor);
    QString text;
    for (int row = first.row; row <= last.row && row < m_rows.size(); ++row) {
        const QString shown = rowAt(row);
        // Stored positions are only kept from going below 0, so they are cut to the row's length
        // here.
        const int from = row == first.row ? std::min<int>(first.position, int(shown.size())) : 0;
        const int to
            = row == last.row ? std::min<int>(last.position, int(shown.size())) : int(shown.size());
        if (row > first.row)
            text += u'\n';
        text += QStringView(shown).mid(from, std::max(0, to - from));
    }
    return text;
}

void JournalPageModel::selectionRowsChanged(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, int(m_rows.size()) - 1);
    if (first <= last)
        Q_EMIT dataChanged(index(first), index(last), { SelectionStartRole, SelectionEndRole });
}

void JournalPageModel::setSelection(TextPoint anchor, TextPoint cursor)
{
    // The old range is read before the fields are overwritten, and the fields are written before
    // any signal, since views answer by calling data().
    const bool had = m_selecting;
    const int oldFirst = std::min(m_anchor.row, m_cursor.row);
    const int oldLast = std::max(m_anchor.row, m_cursor.row);
    m_selecting = true;
    m_anchor = anchor;
    m_cursor = cursor;
    const int newFirst = std::min(anchor.row, cursor.row);
    const int newLast = std::max(anchor.row, cursor.row);
    // Repaints the old and new ranges together, so rows that left the selection lose their
    // highlight: going from rows 2–4 to rows 2–3 repaints 2–4.
    if (had)
        selectionRowsChanged(std::min(oldFirst, newFirst), std::max(oldLast, newLast));
    else
        selectionRowsChanged(newFirst, newLast);
    Q_EMIT selectionChanged();
}

void JournalPageModel::selectFrom(int row, int position)
{
    if (row < 0 || row >= m_rows.size())
        return clearSelection();
    // Anchor and cursor coincide, so m_selecting is on while hasSelection() stays false until the
    // cursor moves.
    const TextPoint at { row, std::max(0, position) };
    setSelection(at, at);
}

void JournalPageModel::selectTo(int row, int position)
{
    // A drag continues only a started selection; if dropRows() or rebuild() ended it meanwhile,
    // the drag does nothing until the next press. The empty list is excluded because the clamp
    // below needs an upper bound of at least 0.
    if (!m_selecting || m_rows.isEmpty())
        return;
    row = std::clamp(row, 0, int(m_rows.size()) - 1);
    setSelection(m_anchor, { row, std::max(0, position) });
}

void JournalPageModel::selectAll()
{
    if (m_rows.isEmpty())
        return;
    const int last = int(m_rows.size()) - 1;
    setSelection({ 0, 0 }, { last, int(rowAt(last).size()) });
}

void JournalPageModel::clearSelection()
{
    if (!m_selecting)
        return;
    const int first = std::min(m_anchor.row, m_cursor.row);
    const int last = std::max(m_anchor.row, m_cursor.row);
    // Switched off before the repaint, so that data() already answers -1 for these rows.
    m_selecting = false;
    selectionRowsChanged(first, last);
    Q_EMIT selectionChanged();
}

void JournalPageModel::copySelection()
{
    if (hasSelection())
        Clipboard::setText(selectedText());
}

// --- actions

void JournalPageModel::copyAll()
{
    Clipboard::setText(copyText(m_journal ? m_journal->lines() : QList<JournalLine>()));
    Toasts::instance()->success(u"Журнал скопирован"_s);
}

void JournalPageModel::clear()
{
    // The rows are not touched here; they go when the journal's change signal arrives.
    if (m_journal)
        m_journal->clear();
}

void JournalPageModel::openReport(AppRouter* router)
{
    if (!router)
        return;
    // The router keeps a page whose location does not change, so a report page left on the
    // settings tab would come back as it was (a sent report's number). Closing it first makes
    // the report screen collect afresh with empty fields.
    router->go(u"/settings"_s);
    router->go(u"/settings/report"_s);
}

// --- rows

bool JournalPageModel::shows(const JournalLine& line) const
{
    return !m_nodeOnly || line.kind() == JournalKind::node;
}

QColor JournalPageModel::colorOf(JournalKind kind) const
{
    const ColorScheme colors = Theme::instance()->colors();
    switch (kind) {
    case JournalKind::app:
        return colors.primary;
    case JournalKind::radio:
        return colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface;
    case JournalKind::node:
        return colors.onSurface;
    case JournalKind::error:
        return colors.error;
    }
    return colors.onSurface;
}

void JournalPageModel::onJournalChanged()
{
    // Released before the journal's next append, which then has its list to itself.
    const QList<JournalLine> now = m_journal->lines();
    const quint64 nowFirst = m_journal->firstSequence();
    const quint64 oldEnd = m_firstSequence + quint64(m_lineCount);
    // The journal only appends at its end and drops at its front (a clear drops everything), and
    // its running numbers tell which lines those are: lines repeat one another (the same queue
    // report in the same second), so comparing them would lose the place.
    m_lineCount = now.size();
    // Numbers that went back cannot be matched to the held rows, so everything is replaced.
    if (nowFirst < m_firstSequence || m_journal->endSequence() < oldEnd) {
        m_firstSequence = nowFirst;
        rebuild(now);
        return;
    }
    // When all the lines seen before are gone, every current line is new.
    const qsizetype firstNew = oldEnd > nowFirst ? qsizetype(oldEnd - nowFirst) : 0;
    int droppedShown = 0;
    // Counts rows rather than lines, because the filter may have left some of the dropped lines
    // without a row.
    while (droppedShown < m_rows.size() && m_rows[droppedShown].sequence < nowFirst)
        ++droppedShown;
    m_firstSequence = nowFirst;
    dropRows(droppedShown);
    appendRows(now, firstNew);
    // Sent even if no row changed, since totalCount also counts the lines the filter hides.
    Q_EMIT linesChanged();
}

void JournalPageModel::rebuild(const QList<JournalLine>& lines)
{
    beginResetModel();
    m_rows.clear();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (shows(lines[i]))
            m_rows.append({ lines[i], m_firstSequence + quint64(i) });
    }
    const bool hadSelection = m_selecting;
    // Row indexes mean nothing after the reset. Cleared inside it, so views that read again at its
    // end find no selection.
    m_selecting = false;
    endResetModel();
    if (hadSelection)
        Q_EMIT selectionChanged();
    Q_EMIT linesChanged();
}

void JournalPageModel::appendRows(const QList<JournalLine>& lines, qsizetype from)
{
    QList<Row> added;
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (shows(lines[i]))
            added.append({ lines[i], m_firstSequence + quint64(i) });
    }
    // The model's insert range includes its last row, so it cannot express zero rows. Two rows
    // added to five are announced as 5 to 6.
    if (added.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(added.size()) - 1);
    m_rows.append(added);
    endInsertRows();
}

void JournalPageModel::dropRows(int count)
{
    count = std::min(count, int(m_rows.size()));
    if (count <= 0)
        return;
    beginRemoveRows({}, 0, count - 1);
    m_rows.remove(0, count);
    endRemoveRows();
    if (!m_selecting)
        return;
    // The selection moves up with its rows; what it held of the dropped rows is gone.
    const auto shift = [count](TextPoint point) {
        return point.row >= count ? TextPoint { point.row - count, point.position }
                                  : TextPoint { 0, 0 };
    };
    // The selection lay wholly in the dropped rows, so no remaining row needs a repaint.
    // Otherwise, with 3 rows dropped, an end in row 5 moves to row 2 and an end in row 1 moves to
    // the start of row 0.
    if (std::max(m_anchor, m_cursor).row < count) {
        m_selecting = false;
    } else {
        m_anchor = shift(m_anchor);
        m_cursor = shift(m_cursor);
        selectionRowsChanged(0, 0);
    }
    Q_EMIT selectionChanged();
}

int JournalPageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant JournalPageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int row = index.row();
    switch (role) {
    case TextRole:
        return rowAt(row);
    case ColorRole:
        return colorOf(m_rows[row].line.kind());
    case SelectionStartRole:
    case SelectionEndRole: {
        // -1 marks a row without selection, as 0 is a real position.
        if (!hasSelection())
            return -1;
        const TextPoint first = std::min(m_anchor, m_cursor);
        const TextPoint last = std::max(m_anchor, m_cursor);
        if (row < first.row || row > last.row)
            return -1;
        if (role == SelectionStartRole)
            return row == first.row ? first.position : 0;
        return row == last.row ? last.position : int(rowAt(row).size());
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> JournalPageModel::roleNames() const
{
    return { { TextRole, "rowText" }, { ColorRole, "lineColor" },
        { SelectionStartRole, "selectionFrom" }, { SelectionEndRole, "selectionTo" } };
}

} // namespace korvane
