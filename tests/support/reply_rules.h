// The answers a stand-in printer gives: requests to look for in the bytes received, one-shot
// and standing replies, and the replies scheduled but not yet due. Not locked: the stand-in
// that owns it guards it with its own mutex.
#ifndef ORVEL_TESTS_REPLY_RULES_H
#define ORVEL_TESTS_REPLY_RULES_H

#include "escpos_bytes.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// Milliseconds on the steady clock.
long long SteadyNowMs();

class ReplyRules {
  public:
    // Each time request arrives, reply is due delayMs later.
    void answer(const Bytes& request, const Bytes& reply, int delayMs);
    // A one-shot reply to the next arrival of request, used before any standing answer; several
    // queue up in order. An empty reply means "stay silent this time".
    void answerOnce(const Bytes& request, const Bytes& reply, int delayMs);
    // Forgets every answer (the counts stay).
    void silence();
    // How many times request has arrived.
    int requestCount(const Bytes& request) const;

    // Finds requests in what arrived since the last match, earliest first, and schedules their
    // replies, each marked with tag (which connection asked).
    void match(const Bytes& received, long long nowMs, int tag);
    // The next match starts at offset from of the received bytes.
    void restartAt(size_t from) { scanFrom_ = from; }
    // How long until the first scheduled reply is due, at most capMs.
    int msUntilDue(long long nowMs, int capMs) const;
    // Hands every reply due by nowMs to send, in order, and forgets it.
    void takeDue(long long nowMs, const std::function<void(int tag, const Bytes& reply)>& send);

  private:
    struct Rule {
        Bytes request;
        std::deque<std::pair<Bytes, int>> once;
        bool standing = false;
        Bytes reply;
        int delayMs = 0;
        int seen = 0;
    };
    struct Pending {
        long long dueMs;
        int tag;
        Bytes reply;
    };

    Rule& ruleFor(const Bytes& request);

    size_t scanFrom_ = 0;
    std::vector<Rule> rules_;
    std::vector<Pending> pending_;
};

// The answering part of a stand-in printer's interface, under the stand-in's own mutex.
class AnsweringStandIn {
  public:
    // Each time request arrives, reply is sent back after delayMs (on the connection that asked).
    void answer(const Bytes& request, const Bytes& reply, int delayMs = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        rules_.answer(request, reply, delayMs);
    }
    // A one-shot reply to the next arrival of request, used before any standing answer; several
    // queue up in order. An empty reply means "stay silent this time".
    void answerOnce(const Bytes& request, const Bytes& reply, int delayMs = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        rules_.answerOnce(request, reply, delayMs);
    }
    // Forgets every answer: the printer stays silent.
    void silence() {
        std::lock_guard<std::mutex> lock(mutex_);
        rules_.silence();
    }
    // How many times request has arrived.
    int requestCount(const Bytes& request) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return rules_.requestCount(request);
    }

  protected:
    mutable std::mutex mutex_;
    ReplyRules rules_;
};

#endif
