// PrintDataMatrix over the stand-in printer: it sends exactly the bytes the print data library
// builds, and sends nothing (result 1, API mutex free) when the build fails or the library is
// missing from the SDK's folder. This program links the SDK and also opens the print data
// library itself, as an application may.
#include "commands/data_matrix_print.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"

#include "escpos_bytes.h"
#include "stand_in_printer.h"
#include "test_files.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <pthread.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The print data library opened directly, into the global scope after the SDK.
class PrintDataLibrary {
  public:
    PrintDataLibrary()
        : handle_(dlopen(ORVEL_LIB_DIR "/liborvelprintdata1.so", RTLD_NOW | RTLD_GLOBAL)) {}
    ~PrintDataLibrary() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* name) const { return dlsym(handle_, name); }

    // The bytes its builder makes for text, released again.
    Bytes BuildDataMatrix(const char* text, int moduleSize) const {
        auto build = reinterpret_cast<int (*)(const char*, int)>(symbol("Data1PrintDataMatrix"));
        auto get = reinterpret_cast<unsigned char* (*)()>(symbol("Data1GetPrintDataL"));
        auto release = reinterpret_cast<int (*)()>(symbol("Data1Release"));
        const int count = build(text, moduleSize);
        Bytes bytes;
        if (count > 0) bytes.assign(get(), get() + count);
        release();
        return bytes;
    }

  private:
    void* handle_;
};

bool ApiMutexFree() {
    if (pthread_mutex_trylock(&mutex_lock) != 0) return false;
    pthread_mutex_unlock(&mutex_lock);
    return true;
}

// The value of the SDK's pointer exported as name. Applications cannot link against it: it is
// found only by its version, in the SDK this program has loaded.
void* BoundEntryPoint(const char* name) {
    void* sdk = dlopen(ORVEL_LIB_DIR "/liborvelprintsdk.so", RTLD_NOW | RTLD_NOLOAD);
    if (sdk == nullptr) return nullptr;
    auto* slot = static_cast<void**>(dlvsym(sdk, name, ORVEL_BOUND_ENTRY_POINTS_VERSION));
    dlclose(sdk);
    return slot == nullptr ? nullptr : *slot;
}

struct HelperRun {
    std::string output; // what it printed on standard output
    int status = -1;    // its exit status, -1 when it did not exit normally
};

HelperRun RunHelper(const std::string& commandLine) {
    HelperRun run;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
        run.output += chunk;
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

TEST(DataMatrixPrint, SendsExactlyTheBuildersBytes) {
    PrintDataLibrary library;
    ASSERT_TRUE(library.loaded());
    StandInPrinter printer;
    SetDevname(2, printer.path().c_str(), 0);
    ASSERT_EQ(SetInit(), 0);

    const struct Case {
        const char* text;
        int moduleSize;
    } cases[] = {{"ABC", 2}, {"Receipt 0042, total 19.99", 3}, {"ABCD", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Bytes expected = library.BuildDataMatrix(c.text, c.moduleSize);
        ASSERT_GT(expected.size(), 8u);
        printer.clear();
        ASSERT_EQ(PrintDataMatrix(c.text, c.moduleSize), 0);
        ASSERT_TRUE(printer.waitForBytes(expected.size()));
        EXPECT_EQ(printer.received(), expected);
        EXPECT_TRUE(ApiMutexFree());
    }
    // The pointers were bound to the library's own functions, and its item was released.
    EXPECT_EQ(BoundEntryPoint("Data1Release"), library.symbol("Data1Release"));
    EXPECT_EQ(BoundEntryPoint("Data1GetPrintData"), library.symbol("Data1GetPrintDataL"));
    EXPECT_EQ(reinterpret_cast<unsigned char* (*)()>(library.symbol("Data1GetPrintDataL"))(),
              nullptr);
    EXPECT_EQ(library.BuildDataMatrix("ABC", 2).size(), 248u);
    SetClose();
}

TEST(DataMatrixPrint, FailedBuildSendsNothing) {
    StandInPrinter printer;
    SetDevname(2, printer.path().c_str(), 0);
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(PrintDataMatrix("ABC", 1), 1);                          // module size below 2
    EXPECT_EQ(PrintDataMatrix("", 2), 1);                             // nothing to encode
    EXPECT_EQ(PrintDataMatrix(std::string(1559, 'x').c_str(), 2), 1); // beyond 144 x 144
    EXPECT_TRUE(ApiMutexFree());
    // The next command's bytes are the first to arrive.
    ASSERT_EQ(PrintString("done", 1), 0);
    ASSERT_TRUE(printer.waitForBytes(4));
    EXPECT_EQ(printer.received(), TextBytes("done"));
    SetClose();
    // No link open: the build succeeds but the write fails.
    EXPECT_EQ(PrintDataMatrix("ABC", 2), 1);
    EXPECT_TRUE(ApiMutexFree());
}

TEST(DataMatrixPrint, LibraryMissingFromTheSdkFolder) {
    // A copy of the SDK alone in a folder; the loader takes it ahead of the build's runpath.
    TempDir folder;
    std::filesystem::copy_file(ORVEL_LIB_DIR "/liborvelprintsdk.so",
                               folder.file("liborvelprintsdk.so"));
    StandInPrinter printer;
    const std::string output =
        RunHelper("LD_LIBRARY_PATH=" + folder.path() +
                  " " ORVEL_TEST_BIN_DIR "/data_matrix_probe " + printer.path())
            .output;
    EXPECT_EQ(output, "sdk=" + folder.file("liborvelprintsdk.so") + " result=1 mutex=free\n");
    ASSERT_TRUE(printer.waitForBytes(4));
    EXPECT_EQ(printer.received(), TextBytes("done"));
}

TEST(DataMatrixPrint, ApplicationLinkingBothLibrariesInEitherOrder) {
    PrintDataLibrary library;
    ASSERT_TRUE(library.loaded());
    const Bytes expected = library.BuildDataMatrix("ABC", 2);
    // The same C program, linked with -lorvelprintdata1 -lorvelprintsdk and the other way round.
    for (const char* helper :
         {"data_matrix_both_libraries_data_first", "data_matrix_both_libraries_sdk_first"}) {
        SCOPED_TRACE(helper);
        StandInPrinter printer;
        // With the print data library first, the SDK's references to the data both libraries
        // define (the QR tables, identical in both, and the BMP header) resolve to the print
        // data library's copies, which AddressSanitizer reports as an ODR violation; the SDK
        // keeps those data preemptible so that applications reading its header see its writes.
        const HelperRun run = RunHelper(
            "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_odr_violation=0 " ORVEL_TEST_BIN_DIR
            "/" +
            std::string(helper) + " " + printer.path());
        EXPECT_EQ(run.output, "direct=248 held=1 released=1 printed=0\n");
        EXPECT_EQ(run.status, 0);
        ASSERT_TRUE(printer.waitForBytes(expected.size()));
        EXPECT_EQ(printer.received(), expected);
    }
}

TEST(DataMatrixPrint, BoundEntryPointsAreExportedOnlyUnderTheirOwnVersion) {
    void* sdk = dlopen(ORVEL_LIB_DIR "/liborvelprintsdk.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sdk, nullptr) << dlerror();
    EXPECT_NE(dlsym(sdk, "PrintDataMatrix"), nullptr);
    for (const char* name : {"Data1Release", "Data1GetPrintData"}) {
        // A plain lookup, like an application's reference, never finds the SDK's pointer.
        EXPECT_EQ(dlsym(sdk, name), nullptr) << name;
        // Under its version it is an exported pointer object, not a function.
        void* address = dlvsym(sdk, name, ORVEL_BOUND_ENTRY_POINTS_VERSION);
        ASSERT_NE(address, nullptr) << name;
        Dl_info info;
        ElfW(Sym)* symbol = nullptr;
        ASSERT_NE(dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT), 0);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(ELF32_ST_TYPE(symbol->st_info), STT_OBJECT) << name;
        EXPECT_EQ(symbol->st_size, sizeof(void*)) << name;
    }
    dlclose(sdk);
}

} // namespace
