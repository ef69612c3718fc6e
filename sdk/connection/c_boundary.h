// No exception may leave the SDK through its C interface or through a callback that libusb
// runs: each such function hands its body to Guarded with the result it reports on failure.
#ifndef ORVEL_SDK_C_BOUNDARY_H
#define ORVEL_SDK_C_BOUNDARY_H

#include <type_traits>

// Runs body and returns what it returns; failure when anything is thrown from it.
template <typename Body>
std::invoke_result_t<Body&> Guarded(std::invoke_result_t<Body&> failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// For a body without a result: whatever is thrown ends the body, and nothing more.
template <typename Body>
void Guarded(Body&& body) noexcept {
    Guarded(false, [&body] {
        body();
        return true;
    });
}

#endif
