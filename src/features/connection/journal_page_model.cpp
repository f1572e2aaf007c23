#include "features/connection/journal_page_model.h"

#include "app/app_router.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/radio/journal.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace korvane {

JournalPageModel::JournalPageModel(QObject* parent)
    : QObject(parent)
{
}

JournalPageModel::JournalPageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

JournalPageModel::~JournalPageModel() = default;

void JournalPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void JournalPageModel::attach(ProviderContainer& container)
{
    if (container.isDisposed())
        return;
    m_container = &container;
    // The journal lives for the whole run; its own signal tells each change, one at a time.
    m_subscription = container.listen(journalProvider, [](const auto&) {});
    m_journal = container.read(journalProvider);
    connect(m_journal.get(), &Journal::changed, this, &JournalPageModel::onJournalChanged);
    // Colours come from the theme; a new theme recolours every line.
    connect(Theme::instance(), &Theme::changed, this, &JournalPageModel::rebuild);
    m_lines = m_journal->lines();
    rebuild();
}

QString JournalPageModel::timeText(const QDateTime& time) { return time.toString(u"HH:mm:ss"_s); }

QString JournalPageModel::lineText(const JournalLine& line)
{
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
    for (QChar& c : row) {
        const char16_t unit = c.unicode();
        if (unit == u'\t')
            continue;
        if (unit < 0x20)
            c = QChar(char16_t(0x2400 + unit)); // the control pictures: ␀ … ␟
        else if (unit == 0x7f)
            c = QChar(char16_t(0x2421)); // ␡
        else if (unit == 0x2028 || unit == 0x2029)
            c = QChar(char16_t(0x21b5)); // ↵
        else if (unit == 0xfdd0 || unit == 0xfdd1 || unit == 0xfffc)
            c = QChar(QChar::ReplacementCharacter); // the document's own frame and object marks
    }
    return row;
}

void JournalPageModel::setDocument(QQuickTextDocument* document)
{
    if (document == m_quickDocument)
        return;
    m_quickDocument = document;
    setTextDocument(document ? document->textDocument() : nullptr);
    Q_EMIT documentChanged();
}

void JournalPageModel::setTextDocument(QTextDocument* document)
{
    if (document == m_document)
        return;
    m_document = document;
    if (m_document) {
        // Lines are written by the model only; an undo history would only grow.
        m_document->setUndoRedoEnabled(false);
        rebuild();
    }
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
    Q_EMIT nodeOnlyChanged();
    rebuild();
}

void JournalPageModel::userScrolled(qreal position, qreal maxPosition)
{
    setFollow(position >= maxPosition - followDistance);
}

void JournalPageModel::copyAll()
{
    Clipboard::setText(copyText(m_journal ? m_journal->lines() : QList<JournalLine>()));
    Toasts::instance()->success(u"Журнал скопирован"_s);
}

void JournalPageModel::clear()
{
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

bool JournalPageModel::shows(const JournalLine& line) const
{
    return !m_nodeOnly || line.kind() == JournalKind::node;
}

QTextCharFormat JournalPageModel::formatOf(JournalKind kind) const
{
    const ColorScheme colors = Theme::instance()->colors();
    QTextCharFormat format;
    switch (kind) {
    case JournalKind::app:
        format.setForeground(colors.primary);
        break;
    case JournalKind::radio:
        format.setForeground(
            colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface);
        break;
    case JournalKind::node:
        format.setForeground(colors.onSurface);
        break;
    case JournalKind::error:
        format.setForeground(colors.error);
        break;
    }
    return format;
}

void JournalPageModel::onJournalChanged()
{
    QList<JournalLine> now = m_journal->lines();
    if (now.isEmpty() || m_lines.isEmpty()) {
        const bool wasEmpty = m_lines.isEmpty();
        m_lines = std::move(now);
        if (wasEmpty)
            appendLines(m_lines, 0);
        else
            rebuild();
        Q_EMIT linesChanged();
        return;
    }
    // The journal only appends at its end and drops at its front: find where the old last line
    // stands now, and check that the old line at the new front is the new first line.
    qsizetype lastAt = -1;
    for (qsizetype i = now.size() - 1; i >= 0; --i) {
        if (now[i] == m_lines.last()) {
            lastAt = i;
            break;
        }
    }
    const qsizetype dropped = m_lines.size() - (lastAt + 1);
    if (lastAt < 0 || dropped < 0 || !(now.first() == m_lines[dropped])) {
        m_lines = std::move(now);
        rebuild();
        return;
    }
    int droppedShown = 0;
    for (qsizetype i = 0; i < dropped; ++i)
        droppedShown += shows(m_lines[i]) ? 1 : 0;
    m_lines = std::move(now);
    dropFront(droppedShown);
    appendLines(m_lines, lastAt + 1);
    Q_EMIT linesChanged();
}

void JournalPageModel::rebuild()
{
    m_shownCount = 0;
    if (m_document) {
        QTextCursor cursor(m_document);
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.setCharFormat({});
        cursor.setBlockCharFormat({});
    }
    appendLines(m_lines, 0);
    Q_EMIT linesChanged();
}

void JournalPageModel::appendLines(const QList<JournalLine>& lines, qsizetype from)
{
    if (!m_document) {
        for (qsizetype i = from; i < lines.size(); ++i)
            m_shownCount += shows(lines[i]) ? 1 : 0;
        return;
    }
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (qsizetype i = from; i < lines.size(); ++i) {
        const JournalLine& line = lines[i];
        if (!shows(line))
            continue;
        if (m_shownCount > 0)
            cursor.insertBlock();
        cursor.insertText(
            timeText(line.time()) + u' ' + rowText(line.text()), formatOf(line.kind()));
        ++m_shownCount;
    }
    cursor.endEditBlock();
}

void JournalPageModel::dropFront(int blocks)
{
    if (blocks <= 0)
        return;
    if (!m_document) {
        m_shownCount -= blocks;
        return;
    }
    qreal height = 0;
    QAbstractTextDocumentLayout* layout = m_document->documentLayout();
    QTextBlock block = m_document->begin();
    for (int i = 0; i < blocks && block.isValid(); ++i) {
        height += layout->blockBoundingRect(block).height();
        block = block.next();
    }
    QTextCursor cursor(m_document);
    if (block.isValid()) {
        cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
    } else {
        cursor.select(QTextCursor::Document);
    }
    cursor.removeSelectedText();
    m_shownCount = block.isValid() ? m_shownCount - blocks : 0;
    Q_EMIT frontDropped(height);
}

} // namespace korvane
