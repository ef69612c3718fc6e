// Whole-process conversion of the same pictures to a 1-bit image: libmonobmp (through its
// command-line wrapper) beside ImageMagick, vips and Pillow, and libjpeg-turbo's decoder
// alone as the floor; on the 576 x 800 pictures also libmonobmp's two dithers beside Pillow's
// Floyd-Steinberg. Median wall time per tool and picture. Then, in the same run, how close
// each 1-bit result of the 576 x 800 photo looks to its gray original: both blurred by a
// Gaussian of sigma 1.5 dots (about what the eye merges at arm's length at 203 dpi), the mean
// absolute difference in gray levels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawn takes the environment as an argument, so Run passes this on and each tool inherits
// the bench's own variables.
extern char** environ;

namespace {

// Set once in main, before the first ToolCommands call, and kept without a trailing slash: paths
// are built as gFolder + "/" + name.
std::string gFolder;

// Runs a program with its output discarded; true when it exits with status 0.
bool Run(const std::vector<std::string>& args) {
    // The pointers borrow the buffers of args, which therefore has to stay unchanged until the
    // spawn returns. The const_cast only satisfies the signature, as posix_spawn does not write to
    // the strings.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument list must end in a null pointer. Its first entry doubles as the program, and
    // posix_spawn does not search PATH, so args[0] has to be a path.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child, so the benchmark report on the parent's own stdout is
    // untouched.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // On failure pid holds nothing usable, so this has to return before waitpid.
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as failed too, because WIFEXITED is false for it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using Commands = std::vector<std::vector<std::string>>;

// Cuts PILLOW_SCRIPT before its last slash, so "/a/bench/x.py" gives "/a/bench". The path has to
// be absolute, as main changes the working directory before using the result.
std::string BenchFolder() {
    const std::string script = std::string(PILLOW_SCRIPT);
    return script.substr(0, script.rfind('/'));
}

// Gives the commands to run in order for one tool. Output names are fixed per tool, so each run
// overwrites the last, and PrintBlurredDifferences finds the results by these same names. A name
// that matches no branch ends up at djpeg.
Commands ToolCommands(const std::string& tool, const std::string& source) {
    const std::string in = gFolder + "/" + source;
    if (tool == "monobmp") return {{MONOBMP_CONVERT, in, gFolder + "/out_monobmp.bmp"}};
    if (tool == "monobmp-fs")
        return {{MONOBMP_CONVERT, "--dither", "floyd-steinberg", in, gFolder + "/out_fs.bmp"}};
    if (tool == "monobmp-fs-rows")
        return {{MONOBMP_CONVERT, "--dither", "floyd-steinberg-rows", in,
                 gFolder + "/out_fs_rows.bmp"}};
    if (tool == "monobmp-atkinson")
        return {{MONOBMP_CONVERT, "--dither", "atkinson", in, gFolder + "/out_atkinson.bmp"}};
    if (tool == "pillow-fs")
        return {{"/usr/bin/python3", BenchFolder() + "/pillow_dither.py", in,
                 gFolder + "/out_pil_fs.bmp"}};
    // 55% of 255 is 140.25, so this threshold sits next to the 140 given to vips below.
    if (tool == "imagemagick")
        return {{"/usr/bin/convert", in, "-colorspace", "Gray", "-threshold", "55%", "-type",
                 "bilevel", "BMP3:" + gFolder + "/out_im.bmp"}};
    // The second command reads the gray.v that the first one writes, so the order matters, and the
    // time of this tool covers two process starts.
    if (tool == "vips") // no 1-bit BMP writer: gray, threshold, 1-bit PNG
        return {{"/usr/bin/vips", "colourspace", in, gFolder + "/gray.v", "b-w"},
                {"/usr/bin/vips", "relational_const", gFolder + "/gray.v",
                 gFolder + "/out_vips.png[bitdepth=1]", "moreeq", "140"}};
    if (tool == "pillow")
        return {{"/usr/bin/python3", PILLOW_SCRIPT, in, gFolder + "/out_pil.bmp"}};
    return {{"/usr/bin/djpeg", "-outfile", "/dev/null", in}}; // decoding alone
}

// The command lines are built before the loop, so the timing covers starting the processes, their
// work and waiting for them.
void BM_Convert(benchmark::State& state, std::string tool, std::string source) {
    const Commands commands = ToolCommands(tool, source);
    for (auto _ : state)
        for (const auto& command : commands)
            if (!Run(command)) {
                state.SkipWithError((tool + " failed on " + source).c_str());
                return;
            }
}

// A BMP as gray values, top row first: 24-bit pixels by the luma weights unrounded, 1-bit
// pixels by their palette entry. Empty when the file is not one of those.
struct GrayPicture {
    // Row y, column x is gray[y * width + x], from 0 (black) to 255 (white). A rejected file
    // leaves both sizes at 0 as well, which callers use as the failure sign.
    int width = 0, height = 0;
    std::vector<double> gray;
};

// Needs at + 3 to be inside b. The top byte is widened first because a value of 128 or more
// shifted by 24 does not fit in an int.
uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// The weights add up to 1, so white stays 255. Palette entries also begin blue, green, red, so one
// function serves pixels and palette.
double Luma(const unsigned char* bgr) {
    return 0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0];
}

GrayPicture ReadGray(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    GrayPicture p;
    // 54 bytes are the 14-byte file header and a 40-byte info header, enough for the fixed-offset
    // reads that follow.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return p;
    // The height is signed: 0xFFFFFCE0 becomes -800, which means 800 rows stored top row first.
    const int width = static_cast<int>(Le32(b, 18)), rawHeight = static_cast<int>(Le32(b, 22));
    const int height = std::abs(rawHeight), depth = b[28] | (b[29] << 8);
    // The palette follows the info header, whose own size is stored at byte 14: a 40-byte header
    // puts it at 54.
    const size_t offset = Le32(b, 10), palette = 14 + Le32(b, 14);
    // Rows are padded to whole 4-byte units. At 24 bits, 10 pixels need 30 bytes and take (240 +
    // 31) / 32 * 4 = 32; at 1 bit, 576 pixels take 72.
    const size_t stride = (static_cast<size_t>(width) * depth + 31) / 32 * 4;
    if ((depth != 1 && depth != 24) || offset + stride * height > b.size() ||
        palette + 8 > b.size())
        return p;
    p.width = width;
    p.height = height;
    p.gray.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // With a positive height the bottom row is stored first, so y = 0 of an 800-row picture
        // reads stored row 799.
        const unsigned char* row = &b[offset + stride * (rawHeight > 0 ? height - 1 - y : y)];
        // In 1-bit rows the leftmost pixel is the top bit: x = 10 is in byte 1, shifted down by 5.
        // The bit then picks one of two 4-byte palette entries.
        for (int x = 0; x < width; ++x)
            p.gray[static_cast<size_t>(y) * width + x] =
                depth == 24 ? Luma(row + 3 * x)
                            : Luma(&b[palette + 4 * ((row[x / 8] >> (7 - x % 8)) & 1)]);
    }
    return p;
}

// Gaussian blur, sigma 1.5, radius 5, edges repeated; rows then columns.
std::vector<double> Blurred(const GrayPicture& p) {
    // Five dots reach past three sigma (4.5), where the remaining weight is negligible.
    constexpr int kRadius = 5;
    constexpr double kSigma = 1.5;
    // Each weight is added to total as it is stored: i = 3 gives exp(-9 / 4.5), about 0.135.
    // Dividing by total then makes the weights sum to 1, so a flat area keeps its gray level.
    double kernel[2 * kRadius + 1], total = 0;
    for (int i = -kRadius; i <= kRadius; ++i)
        total += kernel[i + kRadius] = std::exp(-i * i / (2 * kSigma * kSigma));
    for (double& k : kernel)
        k /= total;
    const int w = p.width, h = p.height;
    // A Gaussian splits into two one-dimensional passes, so a pixel costs 11 + 11 products instead
    // of 121. The second pass must read across, not the original gray values.
    std::vector<double> across(p.gray.size()), out(p.gray.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Clamping repeats the edge: at x = 0 the offsets -5 to 0 all read column 0.
            double sum = 0;
            for (int i = -kRadius; i <= kRadius; ++i)
                sum += kernel[i + kRadius] * p.gray[y * w + std::min(std::max(x + i, 0), w - 1)];
            across[y * w + x] = sum;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = -kRadius; i <= kRadius; ++i)
                sum += kernel[i + kRadius] * across[std::min(std::max(y + i, 0), h - 1) * w + x];
            out[y * w + x] = sum;
        }
    return out;
}

// The blurred-difference table for the 576 x 800 photo (its PNG as every tool's source).
bool PrintBlurredDifferences() {
    // ReadGray understands only BMP, so the reference comes from small.bmp although the tools
    // convert small.png.
    const GrayPicture original = ReadGray(gFolder + "/small.bmp");
    if (original.gray.empty()) return false;
    const std::vector<double> reference = Blurred(original);
    // tool is a name ToolCommands knows and output the file that command writes; the two must
    // agree, or a row would measure another tool's picture.
    struct Row {
        const char* what;
        const char* tool;
        const char* output;
    };
    const Row rows[] = {{"libmonobmp Floyd-Steinberg", "monobmp-fs", "out_fs.bmp"},
                        {"libmonobmp F-S, rows l-to-r", "monobmp-fs-rows", "out_fs_rows.bmp"},
                        {"libmonobmp Atkinson", "monobmp-atkinson", "out_atkinson.bmp"},
                        {"Pillow Floyd-Steinberg", "pillow-fs", "out_pil_fs.bmp"},
                        {"libmonobmp threshold (Otsu)", "monobmp", "out_monobmp.bmp"}};
    printf("\nBlurred difference from the gray original, small.png (576 x 800), Gaussian sigma "
           "1.5 dots:\n%-30s %s\n",
           "conversion", "mean |difference| (gray levels)");
    for (const Row& row : rows) {
        // The tools run again here because the benchmarks reuse the same output names for other
        // pictures, and a filter may have skipped some of them.
        for (const auto& command : ToolCommands(row.tool, "small.png"))
            if (!Run(command)) return false;
        // An unreadable result has width 0 and fails this check. Equal sizes also make index i the
        // same dot in both blurred pictures.
        const GrayPicture result = ReadGray(gFolder + "/" + row.output);
        if (result.width != original.width || result.height != original.height) return false;
        const std::vector<double> blurred = Blurred(result);
        double sum = 0;
        for (size_t i = 0; i < blurred.size(); ++i)
            sum += std::fabs(blurred[i] - reference[i]);
        printf("%-30s %.2f\n", row.what, sum / blurred.size());
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char folder[] = "/tmp/orvel-imgbench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    gFolder = folder;
    if (chdir(folder) != 0) return 1; // the intermediate files of libmonobmp go here
    const std::string maker = BenchFolder() + "/make_bench_pictures.py";
    if (!Run({"/usr/bin/python3", maker, gFolder})) {
        fprintf(stderr, "could not write the pictures\n");
        return 1;
    }
    const char* pictures[] = {"small.jpg", "small.png", "small.bmp", "large.jpg"};
    const char* tools[] = {
        "monobmp",         "imagemagick",      "vips",     "pillow", "djpeg", "monobmp-fs",
        "monobmp-fs-rows", "monobmp-atkinson", "pillow-fs"};
    // Registers 30 benchmarks: all 9 tools for small.jpg, 8 each for small.png and small.bmp (no
    // djpeg), and 5 for large.jpg (no dithers).
    for (const char* picture : pictures)
        for (const char* tool : tools) {
            const std::string name(picture), t(tool);
            if (t == "djpeg" && name.find(".jpg") == std::string::npos) continue;
            // The dithers on the 576 x 800 pictures.
            if (t.find("fs") != std::string::npos || t.find("atkinson") != std::string::npos)
                if (name.find("small") == std::string::npos) continue;
            // Real time is needed because the work happens in child processes, whose CPU time is
            // not this process's own. Each of the 7 repetitions averages 3 conversions, and only
            // aggregates such as the median are reported.
            benchmark::RegisterBenchmark(("convert/" + name + "/" + tool).c_str(), BM_Convert,
                                         std::string(tool), name)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3)
                ->Repetitions(7)
                ->ReportAggregatesOnly(true);
        }
    // Registration has to be finished before the run, which covers only what is registered by then
    // and passes the command-line filter.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!PrintBlurredDifferences()) {
        fprintf(stderr, "could not measure the blurred differences\n");
        return 1;
    }
    std::string cleanup = "rm -rf " + gFolder;
    return system(cleanup.c_str()) == 0 ? 0 : 1;
}
