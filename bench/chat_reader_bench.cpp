// A chat read under live traffic in the host executable's own window (xcb on a private Xvfb, Mesa's
// software OpenGL), connected over TCP to a fake radio that knows 3,000 nodes and, once the
// handshake is over, sends a text on the primary channel every 500 ms from one of them. The
// primary channel holds stored texts before the run: 2,000 never read for the first visit, else
// 100 read and 400 unread (its read mark set an earlier run). Nobody touches the window while a
// span is measured.
//
// BM_ChatReader/state:<s>, each in a host of its own:
// - 0 first: the chat list, then the channel, never read before (no read mark, 2,000 unread);
// - 1 divider: another chat, then the channel, which opens at its "Новые сообщения" divider;
// - 2 reentry: as 1, then another chat and the channel again;
// - 3 back: as 1, then the jump-to-bottom button, 60 s on the node tab while texts come, and the
//   chat tab again ("left_at_newest": whether the button's jump had ended at the newest end);
// - 4 held: as 1, the reader staying at the divider for 5 minutes;
// - 5 entry: as 1 with 5,000 unread texts, ten times what a first load holds;
// - 6 away: as 1, the reader staying at the divider while an hour's texts at 2 a second (7,200)
//   come 20 a second;
// - 7 unmapped: the channel read to its newest text (the texts begin once it stands there), then
//   the window unmapped (as minimising does) for 30 s while texts come, and mapped again;
// - 8 busy: as 5, the chat entered while the node database writes the 3,000 nodes of a
//   handshake (the radio's link dropped and the application connected again);
// - 9 fast: the channel opened at its newest text as texts start to come ten a second, and left
//   there;
// - 10 settings: as 9, then the settings tab shown while the texts come (the chat list and the
//   channel stay in the hidden chat tab, the connection page of the start in its own): nothing of
//   a text is drawn there;
// - 11 lists: as 10, with the node list and then the map shown before the settings tab, so that
//   their pages stay in their hidden tabs as well;
// - 12 unfocused: as 7, with the keyboard focus taken by another client's window for the 30 s
//   instead (the window stays on screen), and given back.
// Reported over a span of 20 s (5 minutes for held, the 6 minutes of the texts for away) that
// starts 3 s after the chat is in place:
// - "frames_per_s": the frames the window drew, "cpu_pct": the host process's share of one core
//   (user and system time from /proc/<pid>/stat);
// - "top_row_moves": of the looks at the list's top row (every 5 s, every 10 s for held), how many
//   found another row there or the same one elsewhere than at the span's start (one pixel or
//   more); at the newest end the list follows new texts, so there it moves by design;
// - "divider_moves": the same for the divider (-1: no divider on screen at the start);
// - "unread_start", "unread_end": the chat's unread count at the span's ends; "texts": sent
//   during the span; "passed": of those texts, how many the read mark passed at the span's end
//   (those stored at its instant or before); "feed_rows": the rows the feed holds at the end;
// - "rss_start_mb", "rss_end_mb": the host's resident memory at the span's ends.
// The entries (5 and 8) also report "entry_ms": from the chat's route to the list placed with the
// divider on screen; "at_first_unread": whether the bubble under the divider is the first unread
// text (1) or another (0); "marked_in_5s": the texts the read mark passed in the first 5 s, nothing
// touched; "on_screen": the bubbles then on screen. The unmapped window reports "texts_unmapped":
// the texts sent in the 30 s from the moment it no longer showed, "passed_unmapped": how many of
// them the read mark had passed when it came back, "passed_shown": how many more it passed
// in the 3 s after that, and "moved_on_return": whether the list's top row had moved 3 s after
// the window came back from where it stood just before (1) or not (0); the unfocused window
// reports the same as "texts_unfocused", "passed_unfocused", "passed_shown" and
// "moved_on_return". The fast chat reports "following": whether its feed still followed the
// newest texts at the span's end (1), "at_newest": whether its list still stood at the newest
// end, and "badge_shown_pct": of looks every 40 ms over 20 s after the span, the share that found
// an unread badge on screen (the chat tab's, a chat tile's or the jump button's), none of which a
// chat read at its newest should show. The settings screen reports the channel's figures as its
// hidden page has them ("passed" 0: nothing counts as read there).
// KORVANE_BENCH_TEXT_MS sets the 500 ms between the texts of the other states (100 for the first
// visit under ten texts a second, say).
// Build it in Release (build-release) and run it by hand; the machine's load shows in the
// figures, so give it with them. KORVANE_BENCH_HOST_OUTPUT names a file that receives what the
// host printed (with QSG_RENDER_TIMING=1, say, which the host inherits); KORVANE_BENCH_HOST runs
// another host executable (an earlier build, with LD_LIBRARY_PATH naming its library's folder).

#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "data/database/messages_table.h"

#include "bench_chat_home.h"
#include "bench_driven_host.h"
#include "bench_process.h"
#include "bench_wait.h"
#include "support/driven_host.h"
#include "support/fake_radio.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr int nodeCount = 3000;
    constexpr quint32 firstNeighbour = 0x10000001;
    // The packet id of the first text sent; the next ones count up.
    constexpr quint32 firstPacketId = 0x50000;
    constexpr int textEveryMs = 500;
    constexpr int firstVisitUnread = 2000;
    constexpr int readTexts = 100;
    constexpr int dividerUnread = 400;
    constexpr int entryUnread = 5000;
    constexpr int awayTexts = 7200;
    constexpr int awayEveryMs = 50;
    constexpr int fastEveryMs = 100;
    // The fast chat's badges are looked at every badgeLookMs for badgeSpanMs after its span.
    constexpr int badgeLookMs = 40;
    constexpr int badgeSpanMs = 20000;
    constexpr int settleMs = 3000;
    constexpr int spanMs = 20000;
    constexpr int heldMs = 300000;
    constexpr int awayMs = 60000;
    constexpr int limitMs = 120000;

    enum class State {
        first,
        divider,
        reentry,
        back,
        held,
        entry,
        away,
        unmapped,
        busy,
        fast,
        settings,
        lists,
        unfocused
    };

    std::string text(const QJsonObject& object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    }

    void pause(int ms)
    {
        (void)bench::tryRunUntil([] { return false; }, std::chrono::milliseconds(ms));
    }

    // Where the list's top row and the divider stand.
    struct Look {
        bool hasTop = false;
        double topId = -1;
        double topY = 0;
        bool hasDivider = false;
        double dividerY = 0;

        bool topMovedFrom(const Look& start) const
        {
            return hasTop != start.hasTop || topId != start.topId
                || std::abs(topY - start.topY) >= 1;
        }
        bool dividerMovedFrom(const Look& start) const
        {
            return hasDivider != start.hasDivider || std::abs(dividerY - start.dividerY) >= 1;
        }
    };

    // The fake radio, the host in its window connected to it, and the texts it sends.
    class ReaderRun {
    public:
        bool start(State state, std::string& error)
        {
            test::FakeNode node = test::FakeNode::standard();
            node.addNeighbours(nodeCount, firstNeighbour);
            const auto now = quint32(QDateTime::currentSecsSinceEpoch());
            for (qsizetype i = 1; i < node.nodes.size(); ++i)
                node.nodes[i].set_last_heard(now - quint32(i) * 30);
            m_radio = std::make_unique<test::FakeRadio>(node);
            const bool first = state == State::first;
            const bool fast
                = state == State::fast || state == State::settings || state == State::lists;
            const bool atNewest = state == State::unmapped || state == State::unfocused || fast;
            // The first visit finds a chat never read; the others one read up to the divider.
            bench::prepareChatHome(*m_radio, m_home,
                { .firstNeighbour = firstNeighbour,
                    .neighbours = nodeCount,
                    .read = first ? 0 : readTexts,
                    .unread = first                                     ? firstVisitUnread
                        : state == State::entry || state == State::busy ? entryUnread
                        : atNewest                                      ? 0
                                                                        : dividerUnread,
                    .marked = !first });
            m_host = std::make_unique<test::DrivenHost>(
                qEnvironmentVariable("KORVANE_BENCH_HOST", QStringLiteral(KORVANE_HOST_BINARY)),
                m_home);
            if (!m_host->start()) {
                error = "the host did not start: " + m_host->output();
                return false;
            }
            if (!bench::tryRunUntil([&] { return m_radio->wantConfigIds().size() >= 2; },
                    std::chrono::milliseconds(limitMs))) {
                error = "the handshake did not happen: " + m_host->output();
                return false;
            }
            const int textMs = qEnvironmentVariableIntValue("KORVANE_BENCH_TEXT_MS");
            m_texts.setInterval(state == State::away ? awayEveryMs
                    : fast                           ? fastEveryMs
                    : textMs > 0                     ? textMs
                                                     : textEveryMs);
            m_texts.setTimerType(Qt::PreciseTimer);
            QObject::connect(&m_texts, &QTimer::timeout, [this] { sendText(); });
            // The chats opened at their newest text get theirs only as they open or once they
            // stand there (reach()): begun before the pause, ten texts a second would make the
            // chat open at a divider thirty texts up instead of at its newest text.
            if (!atNewest)
                m_texts.start();
            // The handshake's writes are over before the chat opens.
            pause(settleMs);
            return true;
        }

        ~ReaderRun()
        {
            std::string ignored;
            finish(ignored);
        }

        // Stops the texts and closes the window (bench::closeHost).
        bool finish(std::string& error)
        {
            m_texts.stop();
            return bench::closeHost(m_host, error);
        }

        qint64 pid() const { return m_host->pid(); }

        // The radio drops its link; once the application has connected again and the radio
        // hands over its node database, true.
        bool handshakeAgain(std::string& error)
        {
            const qsizetype before = m_radio->wantConfigIds().size();
            // No texts while there is no link: lost on the way, they would count as passed by
            // the read mark.
            m_texts.stop();
            m_radio->closeConnections();
            const bool asked
                = bench::tryRunUntil([&] { return m_radio->wantConfigIds().size() > before; },
                    std::chrono::milliseconds(limitMs));
            m_texts.start();
            if (asked
                && bench::tryRunUntil([&] { return m_radio->wantConfigIds().size() >= before + 2; },
                    std::chrono::milliseconds(limitMs)))
                return true;
            error = "no handshake after the link dropped: " + m_host->output();
            return false;
        }
        void startTexts() { m_texts.start(); }
        int texts() const { return m_sent; }
        // From now on texts come until `count` more were sent.
        void sendUntil(int count) { m_stopAt = m_sent + count; }

        QJsonObject request(const QJsonObject& request)
        {
            return m_host->request(request, limitMs);
        }

        double frames()
        {
            return request({ { u"do"_s, u"frames"_s } }).value(u"count"_s).toDouble();
        }

        // Goes to `location` and waits until its page shows `expect`.
        bool open(const QString& location, const QJsonArray& expect, std::string& error)
        {
            const QJsonObject went = request({ { u"do"_s, u"go"_s }, { u"location"_s, location } });
            return went.value(u"ok"_s).toBool() && wait(expect, error);
        }

        bool wait(const QJsonArray& expect, std::string& error)
        {
            const QJsonObject shown
                = request({ { u"do"_s, u"waitShown"_s }, { u"timeoutMs"_s, limitMs / 2 },
                    { u"expect"_s, expect }, { u"absent"_s, QJsonArray { u"feedLoading"_s } } });
            if (shown.value(u"ok"_s).toBool())
                return true;
            error = text(shown);
            return false;
        }

        bool click(const QString& item, std::string& error)
        {
            const QJsonObject clicked = request({ { u"do"_s, u"click"_s }, { u"item"_s, item } });
            if (clicked.value(u"ok"_s).toBool())
                return true;
            error = item.toStdString() + ": " + text(clicked);
            return false;
        }

        Look look()
        {
            Look look;
            const QJsonObject top
                = request({ { u"do"_s, u"rowAt"_s }, { u"item"_s, u"messageList"_s }, { u"y"_s, 1 },
                    { u"properties"_s, QJsonArray { u"messageId"_s } } });
            look.hasTop = top.value(u"found"_s).toBool();
            look.topId = top.value(u"values"_s).toObject().value(u"messageId"_s).toDouble(-1);
            look.topY = top.value(u"y"_s).toDouble();
            const QJsonObject divider = request({ { u"do"_s, u"geometry"_s },
                { u"item"_s, u"newDivider"_s }, { u"relativeTo"_s, u"messageList"_s } });
            const double y = divider.value(u"y"_s).toDouble();
            look.hasDivider = divider.value(u"ok"_s).toBool()
                && divider.value(u"visible"_s).toBool()
                && y > -divider.value(u"height"_s).toDouble()
                && y < divider.value(u"frameHeight"_s).toDouble();
            look.dividerY = y;
            return look;
        }

        // Also of a page that a hidden tab keeps.
        QJsonValue read(const QString& item, const QString& property)
        {
            const QJsonObject read = request({ { u"do"_s, u"read"_s }, { u"item"_s, item },
                { u"properties"_s, QJsonArray { property } }, { u"outOfScene"_s, true } });
            return read.value(u"values"_s).toObject().value(property);
        }

        // Of the texts sent `from` up to `to` (numbers from the first one sent), how many the
        // chat's read mark has passed: those stored at its instant or before, whether they were
        // shown or not. Read from the mark and the host's node database (read-only, beside the
        // host's own connection), not from the unread count, which also moves with the read
        // state of texts stored before the span; -1 when the database cannot be read.
        int passedOf(int from, int to)
        {
            const QString mark = read(u"chatFeed"_s, u"model.readMarker"_s).toString();
            if (mark.isEmpty() || from >= to)
                return 0;
            const QByteArray path = AppDatabase::pathOf(test::DrivenHost::dataFolder(m_home),
                AppDatabase::nodeDbName(m_radio->node().num()))
                                        .toUtf8();
            sqlite3* db = nullptr;
            int passed = -1;
            if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr)
                == SQLITE_OK) {
                sqlite3_busy_timeout(db, 10000);
                sqlite3_stmt* count = nullptr;
                const QByteArray markText = mark.toUtf8();
                if (sqlite3_prepare_v2(db,
                        "SELECT COUNT(*) FROM messages WHERE packet_id >= ?1 AND packet_id < ?2 "
                        "AND JULIANDAY(rx_time) <= JULIANDAY(?3)",
                        -1, &count, nullptr)
                    == SQLITE_OK) {
                    sqlite3_bind_int64(count, 1, firstPacketId + from);
                    sqlite3_bind_int64(count, 2, firstPacketId + to);
                    sqlite3_bind_text(
                        count, 3, markText.constData(), int(markText.size()), SQLITE_TRANSIENT);
                    if (sqlite3_step(count) == SQLITE_ROW)
                        passed = sqlite3_column_int(count, 0);
                }
                sqlite3_finalize(count);
            }
            sqlite3_close(db);
            return passed;
        }

        double readFeed(const QString& property)
        {
            return read(u"chatFeed"_s, property).toDouble(-1);
        }

    private:
        void sendText()
        {
            if (m_stopAt >= 0 && m_sent >= m_stopAt)
                return;
            // Spread over the mesh, as real traffic is.
            const quint32 from = firstNeighbour + quint32((m_sent * 389) % nodeCount);
            m_radio->send(test::FakeRadio::channelText(firstPacketId + quint32(m_sent), from,
                u"Проверка связи, сообщение %1"_s.arg(m_sent + 1),
                QDateTime::currentDateTimeUtc()));
            ++m_sent;
        }

        QTemporaryDir m_home;
        std::unique_ptr<test::FakeRadio> m_radio;
        std::unique_ptr<test::DrivenHost> m_host;
        QTimer m_texts;
        int m_sent = 0;
        int m_stopAt = -1;
    };

    // What the entry beyond a first load showed, and what the read mark and the list did while
    // the window was unmapped or without the focus.
    struct Entry {
        double ms = -1;
        bool atFirstUnread = false;
        double marked = -1;
        double onScreen = -1;
        double textsAway = -1;
        double passedAway = -1;
        double passedShown = -1;
        bool movedOnReturn = false;
    };

    const QJsonObject positioned { { u"item"_s, u"messageListPane"_s },
        { u"property"_s, u"controller.positioned"_s }, { u"equals"_s, true } };
    const QJsonObject otherChat { { u"item"_s, u"feedTitle"_s }, { u"property"_s, u"text"_s },
        { u"equals"_s, u"Дача"_s } };

    // The bubbles on screen in the open chat's list: from the row at its top to the one at its
    // bottom.
    double rowsOnScreen(ReaderRun& run)
    {
        const QJsonObject list
            = run.request({ { u"do"_s, u"geometry"_s }, { u"item"_s, u"messageList"_s } });
        const auto indexAt = [&](double y) {
            return run
                .request(
                    { { u"do"_s, u"rowAt"_s }, { u"item"_s, u"messageList"_s }, { u"y"_s, y } })
                .value(u"index"_s)
                .toDouble(-1);
        };
        const double height = list.value(u"height"_s).toDouble();
        const double top = indexAt(1);
        // The last pixel may fall between two rows.
        double bottom = indexAt(height - 1);
        if (bottom < 0)
            bottom = indexAt(height - 10);
        return top < 0 || bottom < 0 ? -1 : top - bottom + 1;
    }

    // Opens the channel with its 5,000 unread texts from another chat and takes what the entry
    // showed; `busy`, while the radio hands over its node database again.
    bool enter(ReaderRun& run, Entry& entry, bool busy, std::string& error)
    {
        if (!run.open(u"/chat/дача"_s, { otherChat }, error))
            return false;
        if (busy && !run.handshakeAgain(error))
            return false;
        const QJsonObject shown = run.request({ { u"do"_s, u"goShown"_s },
            { u"location"_s, u"/chat/longfast"_s }, { u"timeoutMs"_s, limitMs / 2 },
            { u"expect"_s, QJsonArray { positioned, u"newDivider"_s } },
            { u"absent"_s, QJsonArray { u"feedLoading"_s } } });
        if (!shown.value(u"ok"_s).toBool()) {
            error = text(shown);
            return false;
        }
        entry.ms = shown.value(u"ms"_s).toDouble();
        // The divider is drawn in the bubble it stands over.
        const QJsonObject divider = run.request({ { u"do"_s, u"geometry"_s },
            { u"item"_s, u"newDivider"_s }, { u"relativeTo"_s, u"messageList"_s } });
        const QJsonObject under = run.request({ { u"do"_s, u"rowAt"_s },
            { u"item"_s, u"messageList"_s }, { u"y"_s, divider.value(u"y"_s).toDouble() + 1 },
            { u"properties"_s, QJsonArray { u"body"_s } } });
        entry.atFirstUnread = under.value(u"values"_s).toObject().value(u"body"_s).toString()
            == u"Сообщение %1"_s.arg(readTexts + 1);
        pause(5000);
        // Every text of the run is unread until the reader sees it.
        const double unread = run.readFeed(u"model.unreadCount"_s);
        entry.marked = entryUnread + run.texts() - unread;
        entry.onScreen = rowsOnScreen(run);
        return true;
    }

    // Reads the channel to its newest text, unmaps the window (or takes the keyboard focus away
    // from it: `unfocus`) for 30 s while texts come, and restores it.
    bool awayFor30s(ReaderRun& run, bool unfocus, Entry& figures, std::string& error)
    {
        const QJsonObject atNewest { { u"item"_s, u"messageListPane"_s },
            { u"property"_s, u"controller.nearBottom"_s }, { u"equals"_s, true } };
        if (!run.open(u"/chat/longfast"_s, { positioned, atNewest }, error))
            return false;
        run.startTexts();
        pause(settleMs);
        const auto driven = [&](const QString& what) {
            const QJsonObject answer
                = run.request({ { u"do"_s, what }, { u"timeoutMs"_s, limitMs / 2 } });
            if (!answer.value(u"ok"_s).toBool())
                error = what.toStdString() + ": " + text(answer);
            return answer.value(u"ok"_s).toBool();
        };
        if (!driven(unfocus ? u"unfocus"_s : u"unmap"_s))
            return false;
        // The texts sent once the window no longer shows or has the focus: one sent while it
        // was going could still be on screen, and rightly count as read.
        const int textsBefore = run.texts();
        pause(30000);
        figures.textsAway = run.texts() - textsBefore;
        figures.passedAway = run.passedOf(textsBefore, run.texts());
        const Look left = run.look();
        // Restored as a desktop restores a window: shown, with the keyboard focus.
        if ((!unfocus && !driven(u"map"_s)) || !driven(u"focus"_s))
            return false;
        pause(settleMs);
        figures.passedShown = run.passedOf(textsBefore, run.texts()) - figures.passedAway;
        figures.movedOnReturn = run.look().topMovedFrom(left);
        return true;
    }

    // Brings the chat into `state`; false with `error` when the window did not follow.
    bool reach(ReaderRun& run, State state, bool& leftAtNewest, Entry& entry, std::string& error)
    {
        if (state == State::first)
            return run.open(u"/chat"_s, { u"chatListPane"_s }, error)
                && run.open(u"/chat/longfast"_s, { positioned }, error);
        if (state == State::entry || state == State::busy)
            return enter(run, entry, state == State::busy, error);
        if (state == State::fast || state == State::settings || state == State::lists) {
            const QJsonObject atNewest { { u"item"_s, u"messageListPane"_s },
                { u"property"_s, u"controller.nearBottom"_s }, { u"equals"_s, true } };
            run.startTexts();
            if (!run.open(u"/chat/longfast"_s, { positioned, atNewest }, error))
                return false;
            if (state == State::fast)
                return true;
            const QJsonObject nodes { { u"item"_s, u"nodeList"_s }, { u"property"_s, u"count"_s },
                { u"min"_s, 1 } };
            if (state == State::lists
                && (!run.open(u"/nodes"_s, { nodes }, error)
                    || !run.open(u"/map"_s, { u"mapView"_s, u"mapMarkers"_s }, error)))
                return false;
            return run.open(u"/settings"_s, { u"settingsHome"_s }, error);
        }
        if (state == State::unmapped || state == State::unfocused)
            return awayFor30s(run, state == State::unfocused, entry, error);
        const QJsonArray atDivider { positioned, u"newDivider"_s };
        if (!run.open(u"/chat/дача"_s, { otherChat }, error)
            || !run.open(u"/chat/longfast"_s, atDivider, error))
            return false;
        switch (state) {
        case State::reentry:
            pause(settleMs);
            return run.open(u"/chat/дача"_s, { otherChat }, error)
                && run.open(u"/chat/longfast"_s, { positioned }, error);
        case State::back: {
            pause(settleMs);
            const QJsonObject nodes { { u"item"_s, u"nodeList"_s }, { u"property"_s, u"count"_s },
                { u"min"_s, 1 } };
            // The button's jump should end at the newest message; where it did not, the chat is
            // left where it stood ("left_at_newest" 0).
            if (!run.click(u"toBottomButton"_s, error))
                return false;
            pause(settleMs);
            leftAtNewest = run.read(u"messageListPane"_s, u"controller.nearBottom"_s).toBool();
            // The tabs as the rail switches them: each keeps its pages.
            if (!run.open(u"/nodes"_s, { nodes }, error))
                return false;
            pause(awayMs);
            return run.open(u"/chat/longfast"_s, { positioned }, error);
        }
        default:
            return true;
        }
    }

    void BM_ChatReader(benchmark::State& state)
    {
        const auto chatState = State(state.range(0));
        ReaderRun run;
        std::string error;
        bool leftAtNewest = true;
        Entry entry;
        if (!run.start(chatState, error) || !reach(run, chatState, leftAtNewest, entry, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const int span = chatState == State::held ? heldMs
            : chatState == State::away            ? awayTexts * awayEveryMs
                                                  : spanMs;
        const int lookEvery = chatState == State::held ? 10000
            : chatState == State::away                 ? 30000
                                                       : 5000;
        for (auto _ : state) {
            pause(settleMs);
            const Look start = run.look();
            const double unreadStart = run.readFeed(u"model.unreadCount"_s);
            if (chatState == State::away)
                run.sendUntil(awayTexts);
            const int textsBefore = run.texts();
            const double rssStart = bench::residentKiB(run.pid());
            const double framesBefore = run.frames();
            const double cpuBefore = bench::processCpuSeconds(run.pid());
            QElapsedTimer clock;
            clock.start();
            int topMoves = 0;
            int dividerMoves = 0;
            for (int at = lookEvery; at <= span; at += lookEvery) {
                (void)bench::tryRunUntil(
                    [&] { return clock.elapsed() >= at; }, std::chrono::milliseconds(span));
                const Look now = run.look();
                topMoves += now.topMovedFrom(start) ? 1 : 0;
                dividerMoves += now.dividerMovedFrom(start) ? 1 : 0;
            }
            const double cpuAfter = bench::processCpuSeconds(run.pid());
            const double framesAfter = run.frames();
            const double seconds = double(clock.elapsed()) / 1000.0;
            if (cpuBefore < 0 || cpuAfter < 0) {
                state.SkipWithError("the host's /proc/<pid>/stat could not be read");
                return;
            }
            state.SetIterationTime(seconds);
            state.counters["frames_per_s"] = (framesAfter - framesBefore) / seconds;
            state.counters["cpu_pct"] = 100 * (cpuAfter - cpuBefore) / seconds;
            state.counters["top_row_moves"] = topMoves;
            state.counters["divider_moves"] = start.hasDivider ? dividerMoves : -1;
            state.counters["looks"] = span / lookEvery;
            const double unreadEnd = run.readFeed(u"model.unreadCount"_s);
            const int texts = run.texts() - textsBefore;
            state.counters["unread_start"] = unreadStart;
            state.counters["unread_end"] = unreadEnd;
            state.counters["texts"] = texts;
            state.counters["passed"] = run.passedOf(textsBefore, textsBefore + texts);
            state.counters["feed_rows"] = run.readFeed(u"model.feedRowCount"_s);
            state.counters["rss_start_mb"] = rssStart / 1024;
            state.counters["rss_end_mb"] = bench::residentKiB(run.pid()) / 1024;
            if (chatState == State::back)
                state.counters["left_at_newest"] = leftAtNewest ? 1 : 0;
            if (chatState == State::unmapped || chatState == State::unfocused) {
                const bool unmapped = chatState == State::unmapped;
                state.counters[unmapped ? "texts_unmapped" : "texts_unfocused"] = entry.textsAway;
                state.counters[unmapped ? "passed_unmapped" : "passed_unfocused"]
                    = entry.passedAway;
                state.counters["passed_shown"] = entry.passedShown;
                state.counters["moved_on_return"] = entry.movedOnReturn ? 1 : 0;
            }
            if (chatState == State::fast) {
                state.counters["following"]
                    = run.read(u"chatFeed"_s, u"model.holdingRows"_s).toBool() ? 0 : 1;
                state.counters["at_newest"]
                    = run.read(u"messageListPane"_s, u"controller.nearBottom"_s).toBool() ? 1 : 0;
                // After the span, which the looks would load: a look every 40 ms at the chat
                // tab's badge and at a chat tile's or the jump button's, as a camera would.
                int looks = 0;
                int badgeShown = 0;
                QElapsedTimer badgeClock;
                badgeClock.start();
                while (badgeClock.elapsed() < badgeSpanMs) {
                    ++looks;
                    if (run.read(u"tabBadge"_s, u"visible"_s).toBool()
                        || run.read(u"unreadBadge"_s, u"visible"_s).toBool())
                        ++badgeShown;
                    pause(badgeLookMs);
                }
                state.counters["badge_shown_pct"] = looks > 0 ? 100.0 * badgeShown / looks : -1;
            }
            if (chatState == State::entry || chatState == State::busy) {
                state.counters["entry_ms"] = entry.ms;
                state.counters["at_first_unread"] = entry.atFirstUnread ? 1 : 0;
                state.counters["marked_in_5s"] = entry.marked;
                state.counters["on_screen"] = entry.onScreen;
            }
        }
        if (!run.finish(error))
            state.SkipWithError(error.c_str());
    }
    BENCHMARK(BM_ChatReader)
        ->ArgName("state")
        ->DenseRange(0, 12)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
