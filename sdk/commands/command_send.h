// The pattern every simple command shares: take the API mutex, send the finished command in
// one write, pause while still holding the mutex, release, and return the write's result.
#ifndef ORVEL_SDK_COMMAND_SEND_H
#define ORVEL_SDK_COMMAND_SEND_H

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

enum class PauseRule { kAlways, kAfterSuccess };

// 0 = the write succeeded, 1 = it failed or no link is open. Never throws.
int SendCommand(const unsigned char* bytes, int length, int pauseMs = 0,
                PauseRule rule = PauseRule::kAlways);
int SendCommand(const std::vector<unsigned char>& bytes, int pauseMs = 0,
                PauseRule rule = PauseRule::kAlways);
int SendCommand(std::initializer_list<unsigned char> bytes, int pauseMs = 0,
                PauseRule rule = PauseRule::kAlways);

// For commands whose bytes depend on state the API mutex guards (the command dialect, rotation
// mode): build runs while the mutex is held. A build that returns no value refuses: nothing
// is sent, no pause follows and the result is 1. An empty command is still written (a write
// of length 0: 0 on an open link).
using CommandBuilder = std::function<std::optional<std::vector<unsigned char>>()>;
int SendBuiltCommand(const CommandBuilder& build, int pauseMs = 0,
                     PauseRule rule = PauseRule::kAlways);

// The same write for callers that already hold the API mutex.
int WriteCommand(const unsigned char* bytes, int length);
inline int WriteCommand(const std::vector<unsigned char>& bytes) {
    return WriteCommand(bytes.data(), static_cast<int>(bytes.size()));
}

#endif
