// Whole-process conversion of the same pictures to a 1-bit image: libmonobmp (through its
// command-line wrapper) beside ImageMagick, vips and Pillow, and libjpeg-turbo's decoder
// alone as the floor. Median wall time per tool and picture.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string gFolder;

// Runs a program with its output discarded; true when it exits with status 0.
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using Commands = std::vector<std::vector<std::string>>;

Commands ToolCommands(const std::string& tool, const std::string& source) {
    const std::string in = gFolder + "/" + source;
    if (tool == "monobmp") return {{MONOBMP_CONVERT, in, gFolder + "/out_monobmp.bmp"}};
    if (tool == "imagemagick")
        return {{"/usr/bin/convert", in, "-colorspace", "Gray", "-threshold", "55%", "-type",
                 "bilevel", "BMP3:" + gFolder + "/out_im.bmp"}};
    if (tool == "vips") // no 1-bit BMP writer: gray, threshold, 1-bit PNG
        return {{"/usr/bin/vips", "colourspace", in, gFolder + "/gray.v", "b-w"},
                {"/usr/bin/vips", "relational_const", gFolder + "/gray.v",
                 gFolder + "/out_vips.png[bitdepth=1]", "moreeq", "140"}};
    if (tool == "pillow")
        return {{"/usr/bin/python3", PILLOW_SCRIPT, in, gFolder + "/out_pil.bmp"}};
    return {{"/usr/bin/djpeg", "-outfile", "/dev/null", in}}; // decoding alone
}

void BM_Convert(benchmark::State& state, std::string tool, std::string source) {
    const Commands commands = ToolCommands(tool, source);
    for (auto _ : state)
        for (const auto& command : commands)
            if (!Run(command)) {
                state.SkipWithError((tool + " failed on " + source).c_str());
                return;
            }
}

} // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/orvel-imgbench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    gFolder = folder;
    if (chdir(folder) != 0) return 1; // the intermediate files of libmonobmp go here
    const std::string script = std::string(PILLOW_SCRIPT);
    const std::string maker = script.substr(0, script.rfind('/')) + "/make_bench_pictures.py";
    if (!Run({"/usr/bin/python3", maker, gFolder})) {
        fprintf(stderr, "could not write the pictures\n");
        return 1;
    }
    const char* pictures[] = {"small.jpg", "small.png", "small.bmp", "large.jpg"};
    const char* tools[] = {"monobmp", "imagemagick", "vips", "pillow", "djpeg"};
    for (const char* picture : pictures)
        for (const char* tool : tools) {
            const std::string name(picture);
            if (std::string(tool) == "djpeg" && name.find(".jpg") == std::string::npos) continue;
            benchmark::RegisterBenchmark(("convert/" + name + "/" + tool).c_str(), BM_Convert,
                                         std::string(tool), name)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3)
                ->Repetitions(7)
                ->ReportAggregatesOnly(true);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string cleanup = "rm -rf " + gFolder;
    return system(cleanup.c_str()) == 0 ? 0 : 1;
}
