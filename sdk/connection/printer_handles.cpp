// Printers opened by name beside the default printer, and the printer each thread works on.
//
// Handles are tokens, never pointers to memory: a slot number and the slot's generation. The
// slots are never freed, and closing one moves its generation on under the printer's API
// mutex, so a stale handle (closed, or closed and its slot reused) is recognised and refused,
// and a thread whose printer was closed gets the closed printer, whose every command fails.
#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "connection/printer_name.h"
#include "orvelprintsdk.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr uintptr_t kSlotBits = 8;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;
static_assert(ORVEL_PRINTER_LIMIT < kSlotMask, "slot numbers 1..limit fit the low bits");

enum class SlotState { kFree, kOpening, kOpen, kClosing };

struct PrinterSlot {
    PrinterStorage storage;
    PrinterLink link{BindLink(storage)};
    // Moves on when the slot is closed; read without the table lock by CurrentLink.
    std::atomic<uintptr_t> generation{1};
    SlotState state = SlotState::kFree; // guarded by the table lock
};

struct PrinterTable {
    std::mutex lock;
    PrinterSlot slots[ORVEL_PRINTER_LIMIT];
};

PrinterTable& Table() {
    static PrinterTable table;
    return table;
}

// The closed printer: no link, and nothing may open one (the link functions refuse).
PrinterLink& ClosedLink() {
    static PrinterStorage storage;
    static PrinterLink link{BindLink(storage)};
    return link;
}

thread_local uintptr_t currentToken = 0; // 0: the default printer

uintptr_t TokenOf(size_t index, uintptr_t generation) {
    return (generation << kSlotBits) | (index + 1);
}

uintptr_t TokenOf(OrvelPrinter* printer) {
    return reinterpret_cast<uintptr_t>(printer);
}

OrvelPrinter* HandleOf(uintptr_t token) {
    return reinterpret_cast<OrvelPrinter*>(token);
}

// The slot a token names while it is current; null for a stale or made-up token.
PrinterSlot* LiveSlot(uintptr_t token) {
    const uintptr_t index = token & kSlotMask;
    if (index == 0 || index > ORVEL_PRINTER_LIMIT) return nullptr;
    PrinterSlot& slot = Table().slots[index - 1];
    if (slot.generation.load(std::memory_order_acquire) != token >> kSlotBits) return nullptr;
    return &slot;
}

// Back to the initial values; the caller holds the slot's API mutex or owns the slot alone.
void ResetSettings(PrinterSlot& slot) {
    free(slot.storage.settings.m_cDevName);
    slot.storage.settings = PrinterSettings{};
}

// A free slot, marked as being opened; null when all are in use.
PrinterSlot* ReserveSlot(uintptr_t* token) {
    PrinterTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    for (size_t i = 0; i < ORVEL_PRINTER_LIMIT; ++i) {
        PrinterSlot& slot = table.slots[i];
        if (slot.state != SlotState::kFree) continue;
        slot.state = SlotState::kOpening;
        *token = TokenOf(i, slot.generation.load(std::memory_order_relaxed));
        return &slot;
    }
    return nullptr;
}

void MarkSlot(PrinterSlot& slot, SlotState state) {
    std::lock_guard<std::mutex> lock(Table().lock);
    slot.state = state;
}

// The open printer a handle names, marked as closing so that no other close or selection
// takes it; null when the handle names no open printer.
PrinterSlot* SlotToClose(uintptr_t token) {
    std::lock_guard<std::mutex> lock(Table().lock);
    PrinterSlot* slot = LiveSlot(token);
    if (slot == nullptr || slot->state != SlotState::kOpen) return nullptr;
    slot->state = SlotState::kClosing;
    return slot;
}

bool IsOpenPrinter(uintptr_t token) {
    std::lock_guard<std::mutex> lock(Table().lock);
    PrinterSlot* slot = LiveSlot(token);
    return slot != nullptr && slot->state == SlotState::kOpen;
}

// Chooses and opens the link of the calling thread's printer.
bool OpenTarget(const PrinterTarget& target) {
    if (SetDevname(target.kind, target.device.c_str(), target.value) != 0) return false;
    if (SetInit() == 0) return true;
    SetClose(); // a USB handle whose claim failed, a serial port that stayed open
    return false;
}

} // namespace

PrinterLink& CurrentLink() {
    if (currentToken == 0) return DefaultLink();
    PrinterSlot* slot = LiveSlot(currentToken);
    return slot != nullptr ? slot->link : ClosedLink();
}

bool CurrentIsOpenedPrinter() {
    return currentToken != 0;
}

bool CurrentPrinterClosed() {
    return currentToken != 0 && LiveSlot(currentToken) == nullptr;
}

void* CurrentPrinterToken() {
    return HandleOf(currentToken);
}

PrinterScope::PrinterScope(void* token) : previous_(HandleOf(currentToken)) {
    currentToken = TokenOf(static_cast<OrvelPrinter*>(token));
}

PrinterScope::~PrinterScope() {
    currentToken = TokenOf(static_cast<OrvelPrinter*>(previous_));
}

extern "C" OrvelPrinter* OpenPrinterHandle(const char* name) {
    return Guarded(static_cast<OrvelPrinter*>(nullptr), [name]() -> OrvelPrinter* {
        PrinterTarget target;
        if (!ParsePrinterTarget(name, &target)) return nullptr;
        uintptr_t token = 0;
        PrinterSlot* slot = ReserveSlot(&token);
        if (slot == nullptr) return nullptr;
        bool opened = false;
        {
            PrinterScope scope(HandleOf(token));
            opened = Guarded(false, [&target] { return OpenTarget(target); });
        }
        if (!opened) {
            pthread_mutex_lock(&slot->storage.lock);
            ResetSettings(*slot);
            pthread_mutex_unlock(&slot->storage.lock);
            MarkSlot(*slot, SlotState::kFree);
            return nullptr;
        }
        MarkSlot(*slot, SlotState::kOpen);
        return HandleOf(token);
    });
}

extern "C" int ClosePrinterHandle(OrvelPrinter* printer) {
    return Guarded(1, [printer] {
        const uintptr_t token = TokenOf(printer);
        PrinterSlot* slot = SlotToClose(token);
        if (slot == nullptr) return 1;
        {
            PrinterScope scope(printer);
            pthread_mutex_lock(&slot->storage.lock); // the command in progress ends first
            CloseCurrentLink();
            ResetSettings(*slot);
            slot->generation.fetch_add(1, std::memory_order_release);
            pthread_mutex_unlock(&slot->storage.lock);
        }
        MarkSlot(*slot, SlotState::kFree);
        return 0;
    });
}

extern "C" int SetCurrentPrinter(OrvelPrinter* printer) {
    return Guarded(1, [printer] {
        const uintptr_t token = TokenOf(printer);
        if (token != 0 && !IsOpenPrinter(token)) return 1;
        currentToken = token;
        return 0;
    });
}

extern "C" OrvelPrinter* GetCurrentPrinter(void) {
    return HandleOf(currentToken);
}
