/*
 * Turns the reaction groups of one message into tabs of display rows and hands them to QML as
 * variant maps. open() finds the message's bubble, builds the tabs and the starting tab from the
 * same groups, and then signals. From then on tabs(), rowsOf() and maxRows() read the stored
 * result without going back to the bubbles. The list height is worked out on demand from the
 * longest tab and the window height.
 */
#include "features/chat/reaction_sheet_model.h"

#include "core/proto/mesh.h"
#include "features/chat/chat_bubble_model.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/message_bubbles.h"

#include <QVariantMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    ReactionSheetRow reactionSheetRow(
        const Message& message, const QHash<qint64, Node>& nodes, bool mirrorActive)
    {
        ReactionSheetRow row;
        row.messageId = message.id();
        row.fromNum = message.fromNum();
        // The id is built even when the node is known, because it is either the title's fallback
        // or the first part of the subtitle.
        const QString id = proto::nodeIdString(quint32(message.fromNum()));
        const auto node = nodes.constFind(message.fromNum());
        if (node != nodes.cend())
            row.shortName = node->shortName();
        row.title = node != nodes.cend() && !node->longName().isEmpty() ? node->longName() : id;
        QStringList parts;
        // Keeps the id from appearing twice. A sender with a long name gets the name as title and
        // "id · 14:05" below; one without gets the id as title and "14:05" below, each followed by
        // the source if there is one.
        if (row.title != id)
            parts.append(id);
        parts.append(ChatMessageModel::timeText(message));
        if (const std::optional<QString> source = reactionSource(message))
            parts.append(*source);
        row.subtitle = parts.join(u" · "_s);
        row.relayChip = showsRelayChip(message, mirrorActive);
        row.relayCount = message.relayCount();
        row.emoji = message.body().trimmed();
        return row;
    }

    // Both the tabs and the starting tab go through this filter. If only one did, a dropped group
    // would shift the positions and the sheet would open on the wrong tab.
    QList<ReactionGroup> shownReactionGroups(const QList<ReactionGroup>& groups)
    {
        QList<ReactionGroup> shown;
        for (const ReactionGroup& group : groups) {
            if (!group.emoji.trimmed().isEmpty() && !group.messages.isEmpty())
                shown.append(group);
        }
        return shown;
    }

} // namespace

QList<ReactionSheetTab> reactionSheetTabs(
    const QList<ReactionGroup>& groups, const QHash<qint64, Node>& nodes, bool mirrorActive)
{
    const QList<ReactionGroup> shown = shownReactionGroups(groups);
    const auto rowsOf = [&](const QList<Message>& messages) {
        QList<ReactionSheetRow> rows;
        rows.reserve(messages.size());
        for (const Message& message : messages)
            rows.append(reactionSheetRow(message, nodes, mirrorActive));
        return rows;
    };
    QList<ReactionSheetTab> tabs;
    // With a single group this tab would hold the same reactions as the group's own.
    if (shown.size() > 1)
        tabs.append({ u"Все"_s, rowsOf(allReactions(shown)) });
    for (const ReactionGroup& group : shown)
        tabs.append({ group.emoji, rowsOf(group.messages) });
    return tabs;
}

int reactionSheetInitialTab(const QList<ReactionGroup>& groups, const QString& emoji)
{
    const QList<ReactionGroup> shown = shownReactionGroups(groups);
    if (shown.size() < 2)
        return 0;
    qsizetype position = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].emoji == emoji) {
            position = i;
            break;
        }
    }
    // The added one skips the all-tab at index 0. With three groups and the emoji in the third,
    // position 2 gives tab 3, the last. An emoji without a group keeps position 0 and gives tab 1,
    // the first group.
    const int tab = int(std::clamp<qsizetype>(position, 0, 99)) + 1;
    // The all-tab and one per group.
    return std::min(tab, int(shown.size()));
}

ReactionSheetModel::ReactionSheetModel(QObject* parent)
    : QObject(parent)
{
}

QVariantList ReactionSheetModel::tabs() const
{
    QVariantList list;
    for (const ReactionSheetTab& tab : m_tabs) {
        const int count = int(tab.rows.size());
        list.append(QVariantMap { { u"label"_s, tab.label }, { u"count"_s, count },
            { u"text"_s, tab.label + u' ' + QString::number(count) } });
    }
    return list;
}

int ReactionSheetModel::maxRows() const
{
    qsizetype rows = 0;
    for (const ReactionSheetTab& tab : m_tabs)
        rows = std::max(rows, tab.rows.size());
    return int(rows);
}

bool ReactionSheetModel::open(ChatBubbleModel* bubbles, double messageId, const QString& emoji)
{
    if (!bubbles)
        return false;
    for (const ChatBubble& bubble : bubbles->bubbles()) {
        // The id arrives from QML as a double, so the row id is converted the same way before the
        // two are compared.
        if (double(bubble.message.id()) != messageId)
            continue;
        if (bubble.reactions.isEmpty())
            return false;
        open(bubble.reactions, bubbles->nodes(), bubble.mirrorActive, emoji);
        // Groups may exist and still all be filtered out; the result is then false although the
        // tabs were replaced and opened() was emitted. The false returns above leave the previous
        // tabs untouched and emit nothing.
        return !m_tabs.isEmpty();
    }
    return false;
}

void ReactionSheetModel::open(const QList<ReactionGroup>& groups, const QHash<qint64, Node>& nodes,
    bool mirrorActive, const QString& emoji)
{
    m_tabs = reactionSheetTabs(groups, nodes, mirrorActive);
    m_initialTab = reactionSheetInitialTab(groups, emoji);
    // Emitted only after both fields are set, so that a handler reading the tabs and the starting
    // tab sees a matching pair. The height signal follows because the longest tab may have
    // changed.
    Q_EMIT opened();
    Q_EMIT listHeightChanged();
}

QVariantList ReactionSheetModel::rowsOf(int tab) const
{
    QVariantList list;
    if (tab < 0 || tab >= m_tabs.size())
        return list;
    for (const ReactionSheetRow& row : m_tabs[tab].rows) {
        list.append(QVariantMap { { u"messageId"_s, double(row.messageId) },
            { u"fromNum"_s, double(row.fromNum) }, { u"shortName"_s, row.shortName },
            { u"title"_s, row.title }, { u"subtitle"_s, row.subtitle },
            { u"relayChip"_s, row.relayChip }, { u"relayCount"_s, int(row.relayCount) },
            { u"emoji"_s, row.emoji } });
    }
    return list;
}

void ReactionSheetModel::setWindowHeight(double height)
{
    if (height == m_windowHeight)
        return;
    m_windowHeight = height;
    Q_EMIT listHeightChanged();
}

double ReactionSheetModel::listHeight() const
{
    const double wanted = double(rowHeight * maxRows() + 16);
    // Three rows want 72 * 3 + 16 = 232; a window of 800 allows 480, so 232 stands, while ten rows
    // want 736 and are cut to 480. The inner max keeps the upper bound from going below the lower
    // one, which std::clamp does not permit.
    return std::clamp(wanted, 0.0, std::max(0.0, m_windowHeight * 0.6));
}

} // namespace korvane
