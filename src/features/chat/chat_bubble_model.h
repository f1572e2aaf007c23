#pragma once

#include "core/async/clock.h"
#include "features/chat/message_bubbles.h"
#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace korvane {

// The bubbles of one chat's message list, newest first, keyed by row id and brought up to date
// by keyed diffs (never a reset), so a bubble that stays keeps its delegate and the list its
// scroll position. Reactions are not rows of their own: they hang under the bubble whose packet
// id they answer. Every input (the feed's rows with their filter marks, node rows, the own node,
// the mention and mirror switches, the visit's read marker, the time of day labels, the
// highlight) rebuilds all bubbles and diffs them against the shown ones, so a new message also
// refreshes the neighbours whose group position changes and the quotes that now find it.
//
// The highlight of a jump lasts highlightTime on the clock it is given; a newer highlight
// replaces an older one together with its timer. Lives on the UI thread.
class KORVANE_APP_EXPORT ChatBubbleModel : public korvane::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ChatFeedModel.bubbles")

    // The accent bubbles that mention the user are tinted with; invalid while the mention
    // colour is off.
    Q_PROPERTY(QColor mentionAccent READ mentionAccent NOTIFY mentionAccentChanged)
    // The packet id of the highlighted bubble, -1 for none.
    Q_PROPERTY(double highlightedPacketId READ highlightedPacketIdValue NOTIFY highlightChanged)

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        PacketIdRole,
        FromNumRole,
        BodyRole,
        IsOutgoingRole,
        PositionRole,
        TopLeftRadiusRole,
        TopRightRadiusRole,
        BottomLeftRadiusRole,
        BottomRightRadiusRole,
        GapAboveRole,
        GapBelowRole,
        ShowAuthorRole,
        ShowAvatarRole,
        AuthorNameRole,
        AuthorShortNameRole,
        DayLabelRole,
        NewDividerRole,
        HasQuoteRole,
        QuoteLoadedRole,
        QuoteTextRole,
        ReplyIdRole,
        MentionRole,
        FilteredRole,
        CollapsedRole,
        HighlightedRole,
        ReactionsRole,
        SourcesRole,
        RelayChipRole,
        RelayCountRole,
        TimeTextRole,
        PkiEncryptedRole,
        XeddsaSignedRole,
        DeliveryRole,
        DeliveryHintRole,
        CanAnswerRole,
        RetryableRole,
    };
    Q_ENUM(Role)

    // The delivery shown by an own bubble's icon.
    enum DeliveryState { Sending, Failed, Delivered, Proven, Forged };
    Q_ENUM(DeliveryState)

    static constexpr std::chrono::milliseconds highlightTime { 1200 };

    explicit ChatBubbleModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChatBubble>& bubbles() const { return m_bubbles; }
    // The feed's rows, newest first and reactions included, as last handed in.
    const QList<Message>& feed() const { return m_feed; }
    // The position of the bubble carrying `packetId`, -1 when no bubble does (not loaded, or a
    // reaction).
    Q_INVOKABLE int indexOfPacket(qint64 packetId) const;

    // The feed's rows (newest first, reactions included) with the row ids the word filter marked
    // and those of ignored nodes shown collapsed.
    void setFeed(const QList<Message>& feed, const QSet<qint64>& filtered,
        const QSet<qint64>& collapsed);
    void setNodes(const QHash<qint64, Node>& nodes);
    void setOwnNum(std::optional<quint32> ownNum);
    // The mention colour's accent; none switches mention tints off.
    void setMentionAccent(std::optional<QColor> accent);
    void setMirrorActive(bool active);
    void setVisitMark(std::optional<QDateTime> mark);
    void setNow(const QDateTime& now);
    // The clock of the highlight's timer; the system clock until set.
    void setClock(Clock& clock) { m_clock = &clock; }

    QColor mentionAccent() const { return m_mentionAccent.value_or(QColor()); }
    bool isMirrorActive() const { return m_context.mirrorActive; }
    // The node rows the bubbles were built with, by number.
    const QHash<qint64, Node>& nodes() const { return m_context.nodes; }
    qint64 highlightedPacketId() const { return m_context.highlightedPacket.value_or(-1); }
    double highlightedPacketIdValue() const { return double(highlightedPacketId()); }
    // Highlights the bubble carrying `packetId` for highlightTime.
    Q_INVOKABLE void highlight(qint64 packetId);

Q_SIGNALS:
    void mentionAccentChanged();
    void highlightChanged();
    // The bubbles were brought up to date (after every input, even when nothing changed).
    void rebuilt();

private:
    void rebuild();
    void setHighlighted(std::optional<qint64> packetId);

    QList<Message> m_feed;
    BubbleContext m_context;
    std::optional<QColor> m_mentionAccent;
    QList<ChatBubble> m_bubbles;
    Clock* m_clock = &Clock::system();
    TimerPtr m_highlightTimer;
};

} // namespace korvane
