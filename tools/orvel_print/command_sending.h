// The bytes of a job go to the printer through PrintTransmit in pieces, so that progress can be
// shown and a stop asked for (stop_signals.h) can be honoured between two pieces. Each piece is
// taken whole or the call fails, so the tool knows how far the printer got to within the piece
// that failed. Every command is left complete: a printer still inside one would take the next
// job's bytes as its data.
#ifndef ORVEL_PRINT_COMMAND_SENDING_H
#define ORVEL_PRINT_COMMAND_SENDING_H

#include "progress.h"

#include <chrono>
#include <cstddef>
#include <functional>

constexpr size_t kPieceBytes = 512; // every command's header comes whole in its first piece

// A write that fails only after this long (10 s unless set) met a stalled link.
void SetStalledAfter(std::chrono::milliseconds time);

// Sends one printer command, advancing progress (may be null); nothing once a stop has been
// asked for. Stopped between two pieces, it sends the rest of the command as zero bytes: white rows
// of a raster, NULs in a symbol's data. When a piece fails, zero bytes from that piece's start to
// the command's end follow: what the printer took of that piece is not known, and any zeros it
// takes past the end are NULs, which a printer skips; a link that took nothing for the SDK's
// stall bound gets none (it would only wait out the bound again). False when a piece failed.
bool SendCommand(const unsigned char* bytes, size_t size, Progress* progress);

// Sends bytes whose commands the tool does not know (raw's file), stopping after the piece in
// progress when a stop is asked for. False when a piece failed.
bool SendStream(const unsigned char* bytes, size_t size, Progress* progress);

// Runs an SDK command function that sends one command of at most longest bytes (its result 0:
// sent). A command that failed may have been taken in part: zero bytes as many as it can hold
// follow, unless the link stalled. True when it was sent.
bool CompleteSdkCommand(const std::function<int()>& command, size_t longest);

#endif
