#pragma once

#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"
#include "support/test_support.h"

#include <google/protobuf/message.h>

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace korvane::test {

// A fresh, empty message of the type with the full name `fullName`.
inline std::unique_ptr<google::protobuf::Message> newMessage(const QString& fullName)
{
    const auto* type = proto::messageType(fullName);
    if (type == nullptr)
        return nullptr;
    return std::unique_ptr<google::protobuf::Message>(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// One golden-bytes row: a value built in code and the hex text its encoding must give.
struct EncodeCase {
    const char* name;
    std::function<QByteArray()> encode;
    const char* hex;
};

// The encoding of a fresh M after `fill` has set its fields.
template <class M> std::function<QByteArray()> built(std::function<void(M&)> fill)
{
    return [fill] {
        M message;
        fill(message);
        return proto::toBuffer(message);
    };
}

// Checks every row: the built value encodes to the golden bytes.
inline void expectEncodings(std::span<const EncodeCase> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexText(c.encode()), QString::fromLatin1(c.hex));
    }
}

// One decode-and-encode row: the message type's full name, the input bytes and the bytes that
// encoding the decoded value must give.
struct RoundTripCase {
    const char* name;
    const char* type;
    const char* input;
    const char* output;
};

// Checks every row on the decoded value and on a copy of it (a copy keeps unlisted data too).
inline void expectRoundTrips(std::span<const RoundTripCase> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = newMessage(QString::fromLatin1(c.type));
        ASSERT_NE(message, nullptr);
        ASSERT_TRUE(proto::parseInto(*message, fromHex(c.input)));
        EXPECT_EQ(hexText(proto::toBuffer(*message)), QString::fromLatin1(c.output));
        std::unique_ptr<google::protobuf::Message> copy(message->New());
        copy->CopyFrom(*message);
        EXPECT_EQ(hexText(proto::toBuffer(*copy)), QString::fromLatin1(c.output));
    }
}

// Inputs for decoder robustness runs. Every other input is noise of 0 to 600 bytes; the rest are
// the seed encodings in turn with a few bytes changed and now and then cut short, which reaches
// deeper into nested messages, packed runs and unknown fields than noise does.
class RandomInputs {
public:
    RandomInputs(unsigned seed, std::vector<QByteArray> seeds)
        : m_random(seed)
        , m_seeds(std::move(seeds))
    {
    }

    QByteArray next()
    {
        const int i = m_count++;
        QByteArray input;
        if (i % 2 == 0) {
            input.resize(m_length(m_random));
            for (char& c : input)
                c = static_cast<char>(m_byte(m_random));
            return input;
        }
        input = m_seeds[(i / 2) % m_seeds.size()];
        const int flips = 1 + m_byte(m_random) % 4;
        for (int f = 0; f < flips && !input.isEmpty(); ++f)
            input[m_byte(m_random) * 257 % input.size()] = static_cast<char>(m_byte(m_random));
        if (m_byte(m_random) < 32)
            input.truncate(m_byte(m_random) * 257 % (input.size() + 1));
        return input;
    }

private:
    std::mt19937 m_random;
    std::uniform_int_distribution<int> m_length { 0, 600 };
    std::uniform_int_distribution<int> m_byte { 0, 255 };
    std::vector<QByteArray> m_seeds;
    int m_count = 0;
};

// Decodes `bytes` as M, counting successes in `decoded`. Whatever decodes must encode, and that
// encoding must decode to the same encoding.
template <class M> void decodeAnything(const QByteArray& bytes, int& decoded)
{
    const auto message = proto::tryFromBuffer<M>(bytes);
    if (!message)
        return;
    ++decoded;
    const QByteArray once = proto::toBuffer(*message);
    const auto again = proto::tryFromBuffer<M>(once);
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(proto::toBuffer(*again), once);
}

} // namespace korvane::test
