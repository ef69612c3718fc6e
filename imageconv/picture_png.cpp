// A PNG streamed to printed rows: libpng expands palettes, low bit depths and transparency and
// rounds 16-bit samples to 8; each row becomes gray (composited over white) and goes on as it is
// decoded. An interlaced picture's passes are gathered at the fitted size. libpng's errors
// return here silently with their cause; the functions that call into libpng hold nothing with
// a destructor across its error jump, so the pipeline and the buffers live in the caller.
#include "conversion_settings.h"
#include "picture_gray.h"
#include "picture_stream.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <png.h>

namespace {

// Largest ancillary chunk libpng may hold in memory (text, profiles).
constexpr png_alloc_size_t kChunkMallocMax = 8 << 20;
// The largest sides PNG allows; the pixel limit is applied to the header instead.
constexpr png_uint_32 kPngMaxSide = 0x7FFFFFFF;

struct PngSource {
    FILE* file;
    int cause; // of the last error
};

PngSource* SourceOf(png_structp png) {
    return static_cast<PngSource*>(png_get_io_ptr(png));
}

void ReadData(png_structp png, png_bytep data, size_t length) {
    PngSource* source = SourceOf(png);
    if (fread(data, 1, length, source->file) != length) {
        source->cause = OneBitDllPictureCutShort;
        png_error(png, "cut short");
    }
}

void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void Silent(png_structp, png_const_charp) {}

// The read and info structures; destroyed with the reader.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source{nullptr, OneBitDllPictureCorrupt};
    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
    int cause() const { return source.cause; }
};

// The header, then the transforms to 8-bit gray, gray + alpha, RGB or RGBA.
int ReadHeader(PngReader* r) {
    png_structp png = r->png;
    if (setjmp(png_jmpbuf(png))) return r->cause();
    png_set_read_fn(png, &r->source, ReadData);
    png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    png_set_benign_errors(png, 0);
    // Only the image chunks and tRNS shape the rows; a damaged text or colour profile chunk must
    // not refuse a picture, so the others are skipped unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, r->info);
    if (!ImagePixelsAllowed(png_get_image_width(png, r->info), png_get_image_height(png, r->info)))
        return OneBitDllPictureTooLarge;
    png_set_expand(png);
    png_set_scale_16(png);
    png_read_update_info(png, r->info);
    return OneBitDllPictureDone;
}

PixelLayout LayoutOf(int channels) {
    switch (channels) {
    case 1:
        return PixelLayout::Gray;
    case 2:
        return PixelLayout::GrayAlpha;
    case 3:
        return PixelLayout::Rgb;
    default:
        return PixelLayout::Rgba;
    }
}

// The buffers of the caller's frame.
struct PngRows {
    unsigned char* decoded; // one row as libpng gives it
    unsigned char* gray;    // its gray values
    const GrayMaker* maker;
    PixelLayout layout;
};

int ReadPlainRows(PngReader* r, int width, int height, const PngRows& rows,
                  PrintedPicture* picture) {
    if (setjmp(png_jmpbuf(r->png))) return r->cause();
    for (int y = 0; y < height; ++y) {
        png_read_row(r->png, rows.decoded, nullptr);
        rows.maker->row(rows.layout, rows.decoded, width, rows.gray);
        const int status = picture->take(rows.gray);
        if (status != OneBitDllPictureDone) return status;
    }
    png_read_end(r->png, nullptr);
    return OneBitDllPictureDone;
}

// The seven passes' reduced pictures, one after the other (libpng skips those without pixels),
// each pixel put at its place.
int ReadInterlacedRows(PngReader* r, int width, int height, const PngRows& rows,
                       ScatteredBox* box) {
    if (setjmp(png_jmpbuf(r->png))) return r->cause();
    const png_uint_32 w = static_cast<png_uint_32>(width), h = static_cast<png_uint_32>(height);
    for (int pass = 0; pass < 7; ++pass) {
        const int columns = static_cast<int>(PNG_PASS_COLS(w, pass));
        const png_uint_32 passRows = PNG_PASS_ROWS(h, pass);
        if (columns == 0 || passRows == 0) continue;
        for (png_uint_32 i = 0; i < passRows; ++i) {
            png_read_row(r->png, rows.decoded, nullptr);
            rows.maker->row(rows.layout, rows.decoded, columns, rows.gray);
            const int y =
                static_cast<int>(PNG_PASS_START_ROW(pass) + i * PNG_PASS_ROW_OFFSET(pass));
            for (int k = 0; k < columns; ++k)
                box->add(static_cast<int>(PNG_PASS_START_COL(pass) +
                                          static_cast<png_uint_32>(k) * PNG_PASS_COL_OFFSET(pass)),
                         y, rows.gray[k]);
        }
    }
    png_read_end(r->png, nullptr);
    return OneBitDllPictureDone;
}

} // namespace

int StreamPng(FILE* in, const PictureRequest& request, RowOutput& out) {
    PngReader r;
    r.source.file = in;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Silent);
    if (r.png == nullptr) return OneBitDllPictureNoMemory;
    r.info = png_create_info_struct(r.png);
    if (r.info == nullptr) return OneBitDllPictureNoMemory;
    int status = ReadHeader(&r);
    if (status != OneBitDllPictureDone) return status;
    const int width = static_cast<int>(png_get_image_width(r.png, r.info));
    const int height = static_cast<int>(png_get_image_height(r.png, r.info));
    const int channels = png_get_channels(r.png, r.info);
    const bool interlaced = png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE;
    if (png_get_bit_depth(r.png, r.info) != 8 || channels < 1 || channels > 4 ||
        png_get_rowbytes(r.png, r.info) != static_cast<size_t>(width) * channels)
        return OneBitDllPictureUnsupported;
    const PictureSize stored{width, height};
    const PictureSize fitted = FittedStoredSize(stored, kUpright, request.fitWidth);
    if (fitted.width != width && !FitSumsHold(width, height)) return OneBitDllPictureTooLarge;

    std::vector<unsigned char> decoded(static_cast<size_t>(width) * channels);
    std::vector<unsigned char> gray(static_cast<size_t>(width));
    const GrayMaker maker(request.formula);
    const PngRows rows{decoded.data(), gray.data(), &maker, LayoutOf(channels)};
    PrintedPicture picture(interlaced ? fitted : stored, fitted, kUpright, request.method, out);
    if ((status = picture.begin()) != OneBitDllPictureDone) return status;
    if (!interlaced) {
        status = ReadPlainRows(&r, width, height, rows, &picture);
    } else {
        ScatteredBox box(stored, fitted);
        status = ReadInterlacedRows(&r, width, height, rows, &box);
        if (status == OneBitDllPictureDone) status = box.handOver(picture);
    }
    return status == OneBitDllPictureDone ? picture.finish() : status;
}
