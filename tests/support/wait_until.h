// Waiting in tests for what another thread (the USB event thread, a child printer) does next.
#ifndef ORVEL_TESTS_WAIT_UNTIL_H
#define ORVEL_TESTS_WAIT_UNTIL_H

#include <chrono>
#include <functional>
#include <thread>

// Polls condition every 2 ms until it holds; false after timeoutMs.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

#endif
