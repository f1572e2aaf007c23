/*
 * Compiles patterns with PCRE2 and searches text with them, cutting off a search that grows too
 * costly. compile() fixes the options and wraps the result in a shared, immutable Code; matches()
 * borrows the calling thread's MatchState and, for a Bounded pattern, installs chargeItem as the
 * callout for that one search. The callout draws on the caller's Budget through a Charge on the
 * stack, so what one pattern spends is gone for the next pattern given the same Budget.
 */
#include "data/mesh/filter_pattern.h"

// PCRE2 needs the width defined before its header is included; 16 matches QString's UTF-16, so
// text is passed without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <time.h>

namespace korvane {

namespace {

    // PCRE2's own limits, per starting position: they stop nested repeats early.
    constexpr uint32_t matchLimit = 10000;
    constexpr uint32_t depthLimit = 10000;
    constexpr uint32_t heapLimitKiB = 16 * 1024;
    // What entering one item costs, besides the distance moved.
    constexpr qint64 unitsPerItem = 8;
    // The CPU clock is read once per this many callouts.
    constexpr int callsPerClockRead = 256;

    // Counts only the time this thread has run, so a search preempted on a busy machine does not
    // lose its allowance to waiting.
    std::chrono::nanoseconds threadCpuTime()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    // The search state of one thread: kept for the thread's life, since creating it per search
    // costs more than many searches.
    struct MatchState {
        pcre2_match_context_16* context = nullptr;
        pcre2_jit_stack_16* jitStack = nullptr;
        pcre2_match_data_16* data = nullptr;

        // One offset pair is enough, because matches() reports only whether there was a match.
        MatchState()
            : context(pcre2_match_context_create_16(nullptr))
            , jitStack(pcre2_jit_stack_create_16(32 * 1024, 512 * 1024, nullptr))
            , data(pcre2_match_data_create_16(1, nullptr))
        {
            pcre2_set_match_limit_16(context, matchLimit);
            pcre2_set_depth_limit_16(context, depthLimit);
            pcre2_set_heap_limit_16(context, heapLimitKiB);
            // Without a stack of its own, JIT code falls back to PCRE2's small default one, so a
            // failed creation is no reason to give up.
            if (jitStack)
                pcre2_jit_stack_assign_16(context, nullptr, jitStack);
        }
        ~MatchState()
        {
            pcre2_match_data_free_16(data);
            pcre2_jit_stack_free_16(jitStack);
            pcre2_match_context_free_16(context);
        }
        MatchState(const MatchState&) = delete;
        MatchState& operator=(const MatchState&) = delete;
    };

    MatchState& matchState()
    {
        thread_local MatchState state;
        return state;
    }

    // Working data of one search. The pointers lead into the caller's Budget and carry over to
    // later searches; the position and the clock countdown start afresh each time.
    struct Charge {
        qint64* unitsLeft;
        std::chrono::milliseconds cpuTime;
        std::optional<std::chrono::nanoseconds>* cpuEnd;
        PCRE2_SIZE lastPosition;
        int callsToClockRead;
        bool spent;
    };

    // Moving from position 10 to 40 costs 8 + 30 = 38 units, and backtracking from 40 to 10 costs
    // the same. Returning the negative error ends the whole search, which matches() then reads as
    // no match.
    int chargeItem(pcre2_callout_block_16* block, void* data)
    {
        auto* charge = static_cast<Charge*>(data);
        const PCRE2_SIZE position = block->current_position;
        const PCRE2_SIZE moved = position > charge->lastPosition ? position - charge->lastPosition
                                                                 : charge->lastPosition - position;
        charge->lastPosition = position;
        *charge->unitsLeft -= unitsPerItem + qint64(moved);
        if (*charge->unitsLeft < 0) {
            charge->spent = true;
            return PCRE2_ERROR_CALLOUT;
        }
        if (--charge->callsToClockRead <= 0) {
            charge->callsToClockRead = callsPerClockRead;
            const std::chrono::nanoseconds now = threadCpuTime();
            // The deadline is set once per Budget, so later searches share it instead of getting a
            // new allowance.
            if (!*charge->cpuEnd)
                *charge->cpuEnd = now + charge->cpuTime;
            if (now >= **charge->cpuEnd) {
                charge->spent = true;
                return PCRE2_ERROR_CALLOUT;
            }
        }
        return 0;
    }

} // namespace

struct FilterPattern::Code {
    pcre2_code_16* code = nullptr;
    Kind kind = Kind::Plain;

    Code(pcre2_code_16* compiled, Kind patternKind)
        : code(compiled)
        , kind(patternKind)
    {
    }
    ~Code() { pcre2_code_free_16(code); }
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;
};

FilterPattern::Budget::Budget(qint64 units, std::chrono::milliseconds cpuTime)
    : m_unitsLeft(units)
    , m_cpuTime(cpuTime)
{
}

FilterPattern::FilterPattern(std::shared_ptr<const Code> code)
    : m_code(std::move(code))
{
}

std::optional<FilterPattern> FilterPattern::compile(const QString& pattern, Kind kind)
{
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS;
    // Callouts are built into the compiled code, so the kind has to be settled here and cannot
    // change at match time.
    if (kind == Kind::Bounded)
        options |= PCRE2_AUTO_CALLOUT;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code_16* code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()),
        PCRE2_SIZE(pattern.size()), options, &error, &errorOffset, nullptr);
    if (!code)
        return std::nullopt;
    // Without the JIT (no executable memory) the interpreter runs the same pattern.
    pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE);
    return FilterPattern(std::make_shared<const Code>(code, kind));
}

FilterPattern::Kind FilterPattern::kind() const { return m_code->kind; }

bool FilterPattern::matches(QStringView subject, Budget* budget) const
{
    const bool bounded = m_code->kind == Kind::Bounded;
    Q_ASSERT(budget || !bounded);
    if (bounded && (!budget || budget->m_spent))
        return false;
    MatchState& state = matchState();
    if (!state.context || !state.data)
        return false;
    std::optional<Charge> charge;
    if (bounded) {
        charge = Charge { &budget->m_unitsLeft, budget->m_cpuTime, &budget->m_cpuEnd, 0,
            callsPerClockRead, false };
        pcre2_set_callout_16(state.context, chargeItem, &*charge);
    }
    // The UTF check is skipped for speed, which makes valid UTF-16 a hard precondition: PCRE2's
    // behaviour on anything else is undefined.
    const int result = pcre2_match_16(m_code->code, reinterpret_cast<PCRE2_SPTR16>(subject.utf16()),
        PCRE2_SIZE(subject.size()), 0, PCRE2_NO_UTF_CHECK, state.data, state.context);
    if (charge) {
        // The context outlives this call while the Charge does not; a callout left installed would
        // hand the thread's next search a dangling pointer.
        pcre2_set_callout_16(state.context, nullptr, nullptr);
        if (charge->spent)
            budget->m_spent = true;
    }
    // 0 is a match whose offsets did not fit the match data.
    return result >= 0;
}

} // namespace korvane
