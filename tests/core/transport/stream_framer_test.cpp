/*
 * Feeds byte streams to StreamFramer and checks which frames and text runs come out, in which
 * order, and how many bytes stay pending. A frame is 94 c3, a big-endian two-byte length of at
 * most 512, and the payload; other bytes are passed on as text. Recorder turns both callbacks into
 * one list of strings, and joinText removes the differences that come merely from how a stream was
 * cut into calls. With these, the tests compare fixed cases, each possible cut, and random streams
 * against the same bytes given in one call.
 */
#include "core/transport/stream_framer.h"

#include "support/test_support.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

    // Every callback of a framer as "F:<hex>" (frame payload) or "T:<hex>" (text run), in order.
    struct Recorder {
        std::vector<std::string> events;
        qsizetype maxPending = 0;
        // Both lambdas capture this, so a Recorder must not be copied or moved. The framer is
        // declared last, after the members its callbacks and add write to.
        StreamFramer framer {
            [this](const QByteArray& payload) {
                events.push_back("F:" + test::hexText(payload).toStdString());
            },
            [this](QByteArrayView text) {
                // An empty run would carry no information, yet it would still count as an event in
                // the comparisons.
                EXPECT_FALSE(text.isEmpty()) << "empty text run";
                events.push_back("T:" + test::hexText(text.toByteArray()).toStdString());
            },
        };

        void add(const QByteArray& bytes)
        {
            framer.add(bytes);
            // Sampled after each call, so it shows the largest number of bytes kept between calls,
            // not within one.
            maxPending = std::max(maxPending, framer.pendingSize());
        }
    };

    // Adjacent text runs joined: how a stream reads regardless of how it was cut into calls.
    std::vector<std::string> joinText(const std::vector<std::string>& events)
    {
        std::vector<std::string> joined;
        for (const auto& event : events) {
            // "T:41" followed by "T:42 43" becomes "T:41 42 43"; substr(2) drops the second "T:".
            // Frames stay separate even when they are adjacent, because their boundaries must not
            // depend on the cuts.
            if (!joined.empty() && event.starts_with("T:") && joined.back().starts_with("T:"))
                joined.back() += " " + event.substr(2);
            else
                joined.push_back(event);
        }
        return joined;
    }

    // The braces pick the QByteArray constructor that takes a size and a fill byte, so the count
    // comes first.
    QByteArray repeated(char byte, int count) { return { count, byte }; }

    struct FramerCase {
        const char* name;
        // An empty list in the field after this one means that the call raised no event.
        std::vector<QByteArray> calls; // bytes of each add() call
        // events expected after each call, in order ("-" for none)
        std::vector<std::vector<std::string>> afterEachCall;
        qsizetype pendingAtEnd;
    };

    // 0x0200 is 512, the largest length still taken as a frame, which makes 516 bytes with the
    // header.
    const QByteArray frame512 = QByteArray::fromHex("94c30200") + repeated('\x5a', 512);
    const std::string payload512Hex = test::hexText(repeated('\x5a', 512)).toStdString();

    const std::vector<FramerCase>& framerCases()
    {
        // Built on the first call, when the two constants above are already initialised.
        static const std::vector<FramerCase> cases = {
            { "empty input", { QByteArray() }, { {} }, 0 },
            { "two frames in one call", { test::fromHex("94c3000111 94c300022233") },
                { { "F:11", "F:22 33" } }, 0 },
            { "text, frame, text", { test::fromHex("4142 94c3000155 4344") },
                { { "T:41 42", "F:55", "T:43 44" } }, 0 },
            { "text before, between and after frames",
                { test::fromHex("0a 94c3000101 0b0c 94c3000102 0d") },
                { { "T:0a", "F:01", "T:0b 0c", "F:02", "T:0d" } }, 0 },
            { "trailing 0x94 is held, then starts a header",
                { test::fromHex("414294"), test::fromHex("c3000155") },
                { { "T:41 42" }, { "F:55" } }, 0 },
            { "held 0x94 not followed by 0xC3 travels on as text",
                { test::fromHex("4194"), test::fromHex("4243") }, { { "T:41" }, { "T:94 42 43" } },
                0 },
            { "held 0x94 followed by another header",
                { test::fromHex("94"), test::fromHex("94c30000") }, { {}, { "T:94", "F:" } }, 0 },
            { "94 94 C3: the frame starts at the second 0x94", { test::fromHex("9494c3000155") },
                { { "T:94", "F:55" } }, 0 },
            { "length 0 gives an empty frame", { test::fromHex("94c30000") }, { { "F:" } }, 0 },
            { "length 512 is a frame", { frame512 }, { { "F:" + payload512Hex } }, 0 },
            { "length 513 is not: 0x94 dropped, rest is text up to the next header",
                { test::fromHex("94c302014142 94c3000155 43") },
                { { "T:c3 02 01 41 42", "F:55", "T:43" } }, 0 },
            { "length 0xFFFF at the end is text", { test::fromHex("94c3ffff") },
                { { "T:c3 ff ff" } }, 0 },
            { "header cut after the length's first byte",
                { test::fromHex("94c300"), test::fromHex("0155") }, { {}, { "F:55" } }, 0 },
            { "frame waits for its payload", { test::fromHex("94c300030102"), test::fromHex("03") },
                { {}, { "F:01 02 03" } }, 0 },
            { "a lone header start is kept", { test::fromHex("4194c3") }, { { "T:41" } }, 2 },
            { "truncated frame swallows what follows, then the stream resumes",
                { test::fromHex("94c300054142"), test::fromHex("4344454647 94c3000155") },
                { {}, { "F:41 42 43 44 45", "T:46 47", "F:55" } }, 0 },
            { "frame payload ending in 0x94 is not held back", { test::fromHex("94c3000194") },
                { { "F:94" } }, 0 },
        };
        return cases;
    }

    TEST(StreamFramerTest, EdgeCases)
    {
        for (const FramerCase& c : framerCases()) {
            SCOPED_TRACE(c.name);
            Recorder recorder;
            // The loop indexes both lists with the same i, so they must have equal length.
            ASSERT_EQ(c.calls.size(), c.afterEachCall.size());
            for (size_t i = 0; i < c.calls.size(); ++i) {
                SCOPED_TRACE("call " + std::to_string(i));
                // Cleared before each call, so an event that comes one call too early or too late
                // is noticed.
                recorder.events.clear();
                recorder.add(c.calls[i]);
                EXPECT_EQ(recorder.events, c.afterEachCall[i]);
            }
            // For 41 94 c3 the text 41 goes out and the two header bytes stay pending, since a
            // length may still follow. The other cases end with nothing held.
            EXPECT_EQ(recorder.framer.pendingSize(), c.pendingAtEnd);
        }
    }

    TEST(StreamFramerTest, SplitAtEveryBytePositionGivesTheSameStream)
    {
        // Joined, this reads as eight events: "Boot", a 3-byte frame, the text 0d 0a 94, the frame
        // 11 22, the 512-byte frame, the text c3 02 01 5a, an empty frame and the text 7e. The
        // length 0x0201 is 513, one too many, so its 94 is dropped and the rest becomes text.
        const QByteArray stream = test::fromHex("426f6f74 94c30003aabbcc 0d0a 9494c3000211 22")
            + QByteArray::fromHex("94c30200") + repeated('\x01', 512)
            + test::fromHex("94c302015a 94c30000 7e");
        Recorder whole;
        whole.add(stream);
        const auto expected = joinText(whole.events);
        ASSERT_EQ(expected.size(), 8u) << ::testing::PrintToString(expected);

        // Cuts at 0 and at the full size are included, so an empty call before or after the stream
        // must change nothing.
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            Recorder split;
            split.add(stream.first(cut));
            split.add(stream.sliced(cut));
            EXPECT_EQ(joinText(split.events), expected);
        }
    }

    TEST(StreamFramerTest, FrameSplitAtEveryPositionArrivesOnceOnTheCompletingCall)
    {
        const QByteArray framed = StreamFramer::frame(test::fromHex("0102030405"));
        // The frame has 4 + 5 = 9 bytes, so the cuts run from 1 to 8 and neither part is empty.
        // The first part is held without an event, whether it ends in the header or in the
        // payload.
        for (qsizetype cut = 1; cut < framed.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            Recorder recorder;
            recorder.add(framed.first(cut));
            EXPECT_TRUE(recorder.events.empty()) << ::testing::PrintToString(recorder.events);
            recorder.add(framed.sliced(cut));
            EXPECT_EQ(recorder.events, (std::vector<std::string> { "F:01 02 03 04 05" }));
            EXPECT_EQ(recorder.framer.pendingSize(), 0);
        }
    }

    TEST(StreamFramerTest, RandomCutsMatchOneCallAndKeepAtMost515Bytes)
    {
        // A fixed seed repeats the same streams on each run, so a failing round can be reproduced.
        QRandomGenerator random(20260101);
        for (int round = 0; round < 50; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            QByteArray stream;
            while (stream.size() < 20000) {
                switch (random.bounded(4)) {
                case 0: { // a valid frame
                    // bounded(513) gives 0 to 512, so both the empty and the largest payload can
                    // occur.
                    QByteArray payload(random.bounded(513), Qt::Uninitialized);
                    for (char& b : payload)
                        b = char(random.bounded(256));
                    stream += StreamFramer::frame(payload);
                    break;
                }
                case 1: // header fragments and oversize lengths
                    // The last 94 is left hanging, so it may meet the start of the next piece:
                    // another 94 makes it text, a c3 makes it a header.
                    stream += test::fromHex("94c3ffff94");
                    break;
                default: { // noise, 0x94 and 0xC3 made frequent
                    for (int n = random.bounded(1, 64); n > 0; --n) {
                        // Two of the six values force a 94 or a c3, so chance headers turn up far
                        // more often than in evenly spread bytes.
                        const int pick = random.bounded(6);
                        stream += pick == 0 ? '\x94'
                            : pick == 1     ? '\xc3'
                                            : char(random.bounded(256));
                    }
                }
                }
            }
            Recorder whole;
            whole.add(stream);
            Recorder cut;
            for (qsizetype at = 0; at < stream.size();) {
                // At least 1 byte per step, or the loop would not advance; at most 699, cut down
                // to what is left of the stream.
                const qsizetype n = std::min<qsizetype>(random.bounded(1, 700), stream.size() - at);
                cut.add(stream.sliced(at, n));
                at += n;
            }
            EXPECT_EQ(joinText(cut.events), joinText(whole.events));
            // The same bytes must be held at the end too, or the next call would be read
            // differently.
            EXPECT_EQ(cut.framer.pendingSize(), whole.framer.pendingSize());
            // The longest frame is 4 + 512 = 516 bytes and leaves with its last byte, so at most
            // 515 have to wait.
            EXPECT_LE(cut.maxPending, 515);
        }
    }

    TEST(StreamFramerTest, GarbageNeverStopsTheStream)
    {
        Recorder recorder;
        // noise without 0x94, oversize headers and a header whose payload never comes in full
        // before more frames: every complete frame after the noise still arrives.
        QByteArray noise;
        for (int i = 0; i < 4096; ++i)
            noise += char(i % 0x94);
        recorder.add(noise);
        // 0xffff and 0x0401 (1025) are both above 512, so neither header may make the framer wait
        // for a payload.
        recorder.add(test::fromHex("94c3ffff 94c30401"));
        recorder.add(StreamFramer::frame("one"));
        recorder.add(test::fromHex("94c30002 41")); // truncated: takes one byte of what follows
        // The 42 completes the held frame as 41 42. The next byte already belongs to the header of
        // "two", so that frame is not swallowed.
        recorder.add(test::fromHex("42") + StreamFramer::frame("two"));
        std::vector<std::string> frames;
        for (const auto& event : recorder.events) {
            if (event.starts_with("F:"))
                frames.push_back(event);
        }
        EXPECT_EQ(frames,
            (std::vector<std::string> { "F:" + test::hexText("one").toStdString(), "F:41 42",
                "F:" + test::hexText("two").toStdString() }));
        EXPECT_EQ(recorder.framer.pendingSize(), 0);
    }

    TEST(StreamFramerTest, OnlyHeaderBytesKeepMemoryBounded)
    {
        qsizetype textBytes = 0;
        // A run of 94 holds no c3 and thus no header, so a frame callback here is an error.
        StreamFramer framer([](const QByteArray&) { FAIL() << "no frame expected"; },
            [&](QByteArrayView text) { textBytes += text.size(); });
        const QByteArray chunk = repeated('\x94', 4096);
        qsizetype maxPending = 0;
        for (int i = 0; i < 1024; ++i) { // 4 MiB of 0x94
            framer.add(chunk);
            maxPending = std::max(maxPending, framer.pendingSize());
        }
        // Each 94 that follows another proves the earlier one to be text, so just the newest has
        // to wait.
        EXPECT_LE(maxPending, 1);
        EXPECT_EQ(framer.pendingSize(), 1);
        // 1024 * 4096 is 4194304 bytes, of which 4194303 have come out as text and one is still
        // held.
        EXPECT_EQ(textBytes, 1024 * 4096 - 1); // all but the held-back byte, never held longer
        for (int i = 0; i < 4096; ++i) { // and one byte at a time
            framer.add(QByteArray(1, '\x94'));
            EXPECT_LE(framer.pendingSize(), 1);
        }
    }

    TEST(StreamFramerTest, FrameBuildsHeaderAndPayload)
    {
        EXPECT_EQ(StreamFramer::frame(QByteArray()), test::fromHex("94c30000"));
        const QByteArray framed = StreamFramer::frame(repeated('\x07', 300));
        EXPECT_EQ(framed.size(), 304);
        // 300 is 0x012c, so the high byte 01 comes before the low byte 2c. A length above 255 is
        // needed to see that order.
        EXPECT_EQ(framed.first(4), test::fromHex("94c3012c"));
        EXPECT_EQ(framed.sliced(4), repeated('\x07', 300));
    }

} // namespace
} // namespace korvane
