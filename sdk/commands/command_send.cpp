/*
 * Every send here ends in WriteCommand, which hands the bytes to PCTOwrite. The SendCommand
 * overloads reduce to the pointer form, which takes the API mutex, then writes and pauses under
 * it; SendBuiltCommand does the same with bytes made under that lock.
 */
#include "commands/command_send.h"

#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "connection/pause.h"
#include "connection/transport.h"

namespace {

// The caller holds the API mutex, so the pause keeps other commands waiting.
int WriteAndPause(const unsigned char* bytes, int length, int pauseMs, PauseRule rule) {
    int result = WriteCommand(bytes, length);
    // With kAfterSuccess a failed write returns at once; with kAlways the pause follows either
    // way.
    if (pauseMs > 0 && (rule == PauseRule::kAlways || result == 0)) PauseMilliseconds(pauseMs);
    return result;
}

} // namespace

int WriteCommand(const unsigned char* bytes, int length) {
    return PCTOwrite(reinterpret_cast<char*>(const_cast<unsigned char*>(bytes)), length);
}

int SendCommand(const unsigned char* bytes, int length, int pauseMs, PauseRule rule) {
    return Guarded(1, [&] {
        ApiLock lock;
        return WriteAndPause(bytes, length, pauseMs, rule);
    });
}

int SendCommand(const std::vector<unsigned char>& bytes, int pauseMs, PauseRule rule) {
    return SendCommand(bytes.data(), static_cast<int>(bytes.size()), pauseMs, rule);
}

int SendCommand(std::initializer_list<unsigned char> bytes, int pauseMs, PauseRule rule) {
    return SendCommand(bytes.begin(), static_cast<int>(bytes.size()), pauseMs, rule);
}

int SendBuiltCommand(const CommandBuilder& build, int pauseMs, PauseRule rule) {
    return Guarded(1, [&] {
        ApiLock lock;
        // Built after locking, so no other holder of the mutex can change the state between build
        // and write.
        std::optional<std::vector<unsigned char>> bytes = build();
        if (!bytes) return 1;
        return WriteAndPause(bytes->data(), static_cast<int>(bytes->size()), pauseMs, rule);
    });
}
