#pragma once

#include "data/database/nodes_table.h"
#include "data/mesh/reactions.h"

#include "korvane_app_export.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class ChatBubbleModel;

// One row of the who-reacted sheet: one reaction message.
struct ReactionSheetRow {
    qint64 messageId = 0;
    qint64 fromNum = 0;
    // The sender's short name for the avatar; empty without a node row.
    QString shortName;
    // The sender's long name, or its node id without a row or a long name.
    QString title;
    // The node id (only when the title is not it), the receive time "HH:mm" and how the reaction
    // came, joined by " · ".
    QString subtitle;
    // The relay chip: mirror active, relayed, known to the mirror.
    bool relayChip = false;
    qint64 relayCount = 0;
    QString emoji;

    friend bool operator==(const ReactionSheetRow&, const ReactionSheetRow&) = default;
};

struct ReactionSheetTab {
    // "Все" or the emoji.
    QString label;
    QList<ReactionSheetRow> rows;
};

// The tabs of the sheet: with two or more groups "Все" (every reaction, oldest first) and then
// one per group in group order; with one group only that group's. Groups whose emoji is blank
// are left out.
KORVANE_APP_EXPORT QList<ReactionSheetTab> reactionSheetTabs(const QList<ReactionGroup>& groups,
    const QHash<qint64, Node>& nodes, bool mirrorActive);
// The tab the sheet opens on for a chip's `emoji`: one past the position of its group (0 when no
// group has it; at most 99), then at most the last tab; 0 with a single group.
KORVANE_APP_EXPORT int reactionSheetInitialTab(const QList<ReactionGroup>& groups,
    const QString& emoji);

// The sheet listing who reacted to one message, one tab per emoji. Computed once, when it
// opens, from the message's bubble: reactions arriving while it is open are not shown in it.
// UI thread.
class KORVANE_APP_EXPORT ReactionSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // [{label, count, text}], text being "<label> <count>".
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY opened)
    Q_PROPERTY(int initialTab READ initialTab NOTIFY opened)
    // Rows show their emoji (two or more groups) instead of a chevron.
    Q_PROPERTY(bool showEmoji READ showEmoji NOTIFY opened)
    // The most rows of any tab: the list is as tall as that tab needs.
    Q_PROPERTY(int maxRows READ maxRows NOTIFY opened)
    // The window's height, which caps the list's.
    Q_PROPERTY(double windowHeight READ windowHeight WRITE setWindowHeight NOTIFY listHeightChanged)
    // The height of the list box: 72 per row of the longest tab plus 16, at most 60 % of the
    // window's height.
    Q_PROPERTY(double listHeight READ listHeight NOTIFY listHeightChanged)

public:
    static constexpr int rowHeight = 72;

    explicit ReactionSheetModel(QObject* parent = nullptr);

    QVariantList tabs() const;
    int initialTab() const { return m_initialTab; }
    bool showEmoji() const { return m_tabs.size() > 1; }
    int maxRows() const;
    double windowHeight() const { return m_windowHeight; }
    void setWindowHeight(double height);
    double listHeight() const;

    // Takes the reactions of the bubble of the listed message `messageId`, the node rows and
    // whether the mirror is active, with the tab of `emoji` to open on. False when `bubbles`
    // does not list the message or it has no reactions.
    Q_INVOKABLE bool open(korvane::ChatBubbleModel* bubbles, double messageId, const QString& emoji);
    // The same from the reaction groups themselves.
    void open(const QList<ReactionGroup>& groups, const QHash<qint64, Node>& nodes,
        bool mirrorActive, const QString& emoji);

    // The rows of a tab: [{messageId, fromNum, shortName, title, subtitle, relayChip,
    // relayCount, emoji}].
    Q_INVOKABLE QVariantList rowsOf(int tab) const;
    const QList<ReactionSheetTab>& sheetTabs() const { return m_tabs; }

Q_SIGNALS:
    void opened();
    void listHeightChanged();

private:
    QList<ReactionSheetTab> m_tabs;
    int m_initialTab = 0;
    double m_windowHeight = 0;
};

} // namespace korvane
