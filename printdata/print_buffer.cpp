#include "print_buffer.h"

#include "c_boundary.h"
#include "orvelprintdata1.h"

#include <cstdio>
#include <cstring>
#include <new>

unsigned char* m_cPrintDataBuffer1 = nullptr;
char* m_cPrintDataBuffer2 = nullptr;
int m_nPrintDataSize = 0;
int m_nFunSize = 0;

namespace {

// Frees whatever is held. A held item of size 0 still owns two (empty) arrays, so the pointers
// decide, not the size.
void FreeHeldBuffers() {
    m_nPrintDataSize = 0;
    delete[] m_cPrintDataBuffer1;
    delete[] m_cPrintDataBuffer2;
    m_cPrintDataBuffer1 = nullptr;
    m_cPrintDataBuffer2 = nullptr;
}

char HexDigit(unsigned value) {
    return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

} // namespace

int Data1Initalization(int size) {
    if (size < 0) return -1;
    Data1Release(); // the held item goes first
    unsigned char* data = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
    if (data == nullptr) return -1;
    m_cPrintDataBuffer1 = data;
    m_nPrintDataSize = size;
    // Without the hex buffer the hex view would write through a null pointer: hold nothing.
    char* hex = new (std::nothrow) char[2 * static_cast<size_t>(size)];
    if (hex == nullptr) {
        FreeHeldBuffers();
        return -1;
    }
    m_cPrintDataBuffer2 = hex;
    m_nFunSize = size;
    return size;
}

unsigned char* ReservePrintData(int count) {
    if (count <= 0 || Data1Initalization(count) <= 0) return nullptr;
    return m_cPrintDataBuffer1;
}

int ReplacePrintData(const unsigned char* bytes, int count) {
    unsigned char* out = ReservePrintData(count);
    if (out == nullptr) return kBuildFailed;
    std::memcpy(out, bytes, static_cast<size_t>(count));
    return m_nFunSize;
}

extern "C" {

int Data1Release(void) {
    if (m_cPrintDataBuffer1 != nullptr || m_cPrintDataBuffer2 != nullptr) FreeHeldBuffers();
    m_nPrintDataSize = 0;
    return 0;
}

unsigned char* Data1GetPrintDataL(void) {
    return m_cPrintDataBuffer1;
}

char* Data1GetPrintDataA(void) {
    // The count of the last build survives a release; the buffers do not.
    if (m_cPrintDataBuffer1 == nullptr || m_cPrintDataBuffer2 == nullptr) return nullptr;
    int count = m_nFunSize < m_nPrintDataSize ? m_nFunSize : m_nPrintDataSize;
    for (int i = 0; i < count; ++i) {
        unsigned value = m_cPrintDataBuffer1[i];
        m_cPrintDataBuffer2[2 * i] = HexDigit(value >> 4);
        m_cPrintDataBuffer2[2 * i + 1] = HexDigit(value & 0x0F);
    }
    return m_cPrintDataBuffer2;
}

int Data1PrintFeedline(int lines) {
    std::puts("Data1PrintFeedline begin.");
    std::fflush(stdout);
    if (Data1Initalization(3) <= 0) return -1;
    m_cPrintDataBuffer1[0] = 0x1B;
    m_cPrintDataBuffer1[1] = 0x64;
    m_cPrintDataBuffer1[2] = static_cast<unsigned char>(lines & 0xFF);
    std::puts("Data1PrintFeedline end.");
    std::fflush(stdout);
    return m_nFunSize;
}

} // extern "C"
