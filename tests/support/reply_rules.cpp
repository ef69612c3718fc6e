/*
 * Finds known requests in a growing byte stream and schedules the replies to them. Rules are kept
 * one per request; match scans the bytes from scanFrom_ on, counts each hit and moves the chosen
 * reply to pending_ with its due time. The owner then asks msUntilDue how long it may sleep and
 * calls takeDue to send what is ripe. Times passed in must share one clock, such as SteadyNowMs.
 */
#include "reply_rules.h"

#include <algorithm>
#include <chrono>
#include <climits>

long long SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The reference holds until the next new rule, since push_back may move the elements; callers use
// it at once.
ReplyRules::Rule& ReplyRules::ruleFor(const Bytes& request) {
    for (Rule& rule : rules_)
        if (rule.request == request) return rule;
    rules_.push_back(Rule{});
    rules_.back().request = request;
    return rules_.back();
}

// Replaces an earlier standing reply but leaves queued one-shot replies, which still go first.
void ReplyRules::answer(const Bytes& request, const Bytes& reply, int delayMs) {
    Rule& rule = ruleFor(request);
    rule.standing = true;
    rule.reply = reply;
    rule.delayMs = delayMs;
}

void ReplyRules::answerOnce(const Bytes& request, const Bytes& reply, int delayMs) {
    ruleFor(request).once.emplace_back(reply, delayMs);
}

// Rules stay in the list so that requests are still counted. Replies already in pending_ are not
// withdrawn.
void ReplyRules::silence() {
    for (Rule& rule : rules_) {
        rule.once.clear();
        rule.standing = false;
    }
}

// Counting starts when a request first gets an answer; one without a rule gives 0.
int ReplyRules::requestCount(const Bytes& request) const {
    for (const Rule& rule : rules_)
        if (rule.request == request) return rule.seen;
    return 0;
}

void ReplyRules::match(const Bytes& received, long long nowMs, int tag) {
    size_t longest = 0;
    for (const Rule& rule : rules_)
        longest = std::max(longest, rule.request.size());
    for (;;) {
        Rule* best = nullptr;
        size_t bestAt = SIZE_MAX;
        for (Rule& rule : rules_) {
            // An empty request would match at scanFrom_ without advancing it, and the loop would
            // never end.
            if (rule.request.empty()) continue;
            auto at = std::search(received.begin() + static_cast<long>(scanFrom_), received.end(),
                                  rule.request.begin(), rule.request.end());
            if (at == received.end()) continue;
            const size_t index = static_cast<size_t>(at - received.begin());
            // The strict comparison lets the rule added first win when two requests start at the
            // same byte.
            if (index < bestAt) {
                best = &rule;
                bestAt = index;
            }
        }
        if (best == nullptr) {
            // Nothing matched: only a request's unfinished head can still be pending.
            const size_t keep = longest > 0 ? longest - 1 : 0;
            // With a longest request of 3 bytes and 10 received, the scan resumes at 8, as the
            // last 2 bytes may begin a request. The max stops it from moving back into a request
            // already counted.
            if (received.size() > keep) scanFrom_ = std::max(scanFrom_, received.size() - keep);
            return;
        }
        scanFrom_ = bestAt + best->request.size();
        ++best->seen;
        if (!best->once.empty()) {
            // The entry is used up even when its reply is empty, which is how one arrival stays
            // unanswered despite a standing reply.
            auto [reply, delay] = best->once.front();
            best->once.pop_front();
            if (!reply.empty()) pending_.push_back({nowMs + delay, tag, reply});
        } else if (best->standing && !best->reply.empty()) {
            pending_.push_back({nowMs + best->delayMs, tag, best->reply});
        }
    }
}

int ReplyRules::msUntilDue(long long nowMs, int capMs) const {
    int wait = capMs;
    // An overdue reply counts as 0, so the result is never negative when capMs is not.
    for (const Pending& p : pending_)
        wait = std::min<int>(wait, static_cast<int>(std::max(0LL, p.dueMs - nowMs)));
    return wait;
}

void ReplyRules::takeDue(long long nowMs,
                         const std::function<void(int tag, const Bytes& reply)>& send) {
    // The stable partition keeps scheduling order, not due order: replies due at 30 and then 20,
    // both taken at 40, go out in that order. send must not add to pending_, as that could
    // invalidate the iterators.
    auto due = std::stable_partition(pending_.begin(), pending_.end(),
                                     [&](const Pending& p) { return p.dueMs <= nowMs; });
    for (auto it = pending_.begin(); it != due; ++it)
        send(it->tag, it->reply);
    pending_.erase(pending_.begin(), due);
}
