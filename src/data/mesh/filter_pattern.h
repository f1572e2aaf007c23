#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringView>

#include <chrono>
#include <memory>
#include <optional>

namespace korvane {

// One compiled pattern of the message word filter: PCRE2 on UTF-16, case-insensitive, with
// Unicode properties, JIT-compiled when the machine allows it. Immutable and safe to match from
// any thread (each thread keeps its own match state).
//
// A user's regular expression can cost far more than its subject's length: backtracking into
// bounded repeats ("a{0,300}a{0,300}\d") is invisible to PCRE2's match and depth limits, which
// besides count per starting position. A bounded pattern therefore gets a callout before each of
// its items, and every callout charges the Budget the body shares among its patterns: a fixed
// amount per item entered plus the distance the match moved since the last callout (what the
// repeats scanned). A thread CPU-time cap catches work between callouts that no distance shows.
// Callouts cost the JIT some of its shortcuts, so a bounded search is slower than a plain one;
// plain patterns (escaped words) cannot backtrack badly and run without them.
class KORVANE_APP_EXPORT FilterPattern {
public:
    // What one body may still spend on its bounded patterns.
    class KORVANE_APP_EXPORT Budget {
    public:
        Budget(qint64 units, std::chrono::milliseconds cpuTime);

        bool isSpent() const { return m_spent; }
        qint64 unitsLeft() const { return m_unitsLeft; }

    private:
        friend class FilterPattern;
        qint64 m_unitsLeft;
        std::chrono::milliseconds m_cpuTime;
        // Set at the first reading of the clock (after a few hundred items): most bodies never
        // cost the system call.
        std::optional<std::chrono::nanoseconds> m_cpuEnd;
        bool m_spent = false;
    };

    enum class Kind { Plain, Bounded };

    // The compiled pattern; none when it does not compile.
    static std::optional<FilterPattern> compile(const QString& pattern, Kind kind);

    Kind kind() const;
    // Whether the pattern matches somewhere in `subject`, which must be valid UTF-16. A bounded
    // pattern charges `budget` (which it needs); running out, or any other failure of the search
    // (a match, depth or heap limit), counts as no match, and a spent budget matches nothing.
    bool matches(QStringView subject, Budget* budget = nullptr) const;

private:
    struct Code;
    explicit FilterPattern(std::shared_ptr<const Code> code);

    std::shared_ptr<const Code> m_code;
};

} // namespace korvane
