// A JPEG streamed to printed rows. libjpeg decodes at the smallest of its reduced scales that is
// still at least the fitted size, straight to gray where the formula allows (the file's luma),
// a few scanlines at a time. Errors and the warnings that mean damaged data return here silently
// with their cause; the functions that call into libjpeg hold nothing with a destructor across
// its error jump, so each phase has its own jump point and the pipeline lives in the caller.
#include "conversion_settings.h"
#include "exif_orientation.h"
#include "jpeg_limits.h"
#include "picture_gray.h"
#include "picture_stream.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace {

struct JpegErrors {
    jpeg_error_mgr standard;
    jmp_buf jump;
    int cause;
};

JpegErrors* ErrorsOf(j_common_ptr d) {
    return reinterpret_cast<JpegErrors*>(d->err);
}

void Fail(j_common_ptr d) {
    JpegErrors* errors = ErrorsOf(d);
    switch (errors->standard.msg_code) {
    case JERR_OUT_OF_MEMORY:
        errors->cause = OneBitDllPictureNoMemory;
        break;
    case JERR_BAD_PRECISION:
        errors->cause = OneBitDllPictureUnsupported;
        break;
    default:
        errors->cause = OneBitDllPictureCorrupt;
    }
    longjmp(errors->jump, 1);
}

// A warning (level -1) means data that libjpeg would paper over: the end of the file before the
// picture's, or damage. An unknown JFIF version says nothing about the picture.
void WarnOrFail(j_common_ptr d, int level) {
    JpegErrors* errors = ErrorsOf(d);
    const int code = errors->standard.msg_code;
    if (level >= 0 || code == JWRN_JFIF_MAJOR) return;
    errors->cause = code == JWRN_JPEG_EOF ? OneBitDllPictureCutShort : OneBitDllPictureCorrupt;
    longjmp(errors->jump, 1);
}

void Silent(j_common_ptr) {}

// The decompressor and its error manager; destroyed with the reader.
struct JpegReader {
    jpeg_decompress_struct d;
    JpegErrors errors;
    bool created = false;
    JpegReader() = default;
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    ~JpegReader() {
        if (created) jpeg_destroy_decompress(&d);
    }
};

constexpr unsigned kExifMarker = JPEG_APP0 + 1;

int ReadHeader(JpegReader* r, FILE* in) {
    r->d.err = jpeg_std_error(&r->errors.standard);
    r->errors.standard.error_exit = Fail;
    r->errors.standard.emit_message = WarnOrFail;
    r->errors.standard.output_message = Silent;
    r->errors.cause = OneBitDllPictureCorrupt;
    if (setjmp(r->errors.jump)) return r->errors.cause;
    jpeg_create_decompress(&r->d);
    r->created = true;
    r->d.mem->max_memory_to_use = LibjpegMemoryBudget();
    jpeg_stdio_src(&r->d, in);
    jpeg_save_markers(&r->d, kExifMarker, 0xFFFF);
    jpeg_read_header(&r->d, TRUE);
    // Before anything is allocated for the picture: a few bytes can declare 65535 x 65535.
    if (!ImagePixelsAllowed(r->d.image_width, r->d.image_height)) return OneBitDllPictureTooLarge;
    if (TooShortForItsBlocks(&r->d, in)) return OneBitDllPictureCutShort;
    return OneBitDllPictureDone;
}

int Orientation(const jpeg_decompress_struct& d) {
    for (jpeg_saved_marker_ptr m = d.marker_list; m != nullptr; m = m->next)
        if (m->marker == kExifMarker) {
            const int o = ExifOrientation(m->data, m->data_length);
            if (o != kUpright) return o;
        }
    return kUpright;
}

// The output colour space and how its pixels become gray; false for a colour space not read.
bool ChooseOutput(jpeg_decompress_struct* d, GrayAlgorithm formula, PixelLayout* layout) {
    switch (d->jpeg_color_space) {
    case JCS_GRAYSCALE:
        d->out_color_space = JCS_GRAYSCALE;
        *layout = PixelLayout::Gray;
        return true;
    case JCS_YCbCr:
        // The Typical weights are the luma's: the gray is in the file, no colour is decoded.
        d->out_color_space = formula == Typical ? JCS_GRAYSCALE : JCS_RGB;
        *layout = formula == Typical ? PixelLayout::Gray : PixelLayout::Rgb;
        return true;
    case JCS_RGB:
        d->out_color_space = JCS_RGB;
        *layout = PixelLayout::Rgb;
        return true;
    case JCS_CMYK:
    case JCS_YCCK:
        d->out_color_space = JCS_CMYK;
        *layout = d->saw_Adobe_marker ? PixelLayout::CmykInverted : PixelLayout::Cmyk;
        return true;
    default:
        return false;
    }
}

// The smallest of the scales 1/8, 1/4, 1/2 whose output is still at least `fitted`, 1 when none;
// 1/8 only when it leaves twice that: at 1/8 libjpeg gives each 8 x 8 block's mean, and the box
// filter over block means then blurs by up to a block more than the exact box (a 5640-pixel
// photo fitted to 576 from 705 block means came out 15% further from its gray picture).
int ChooseScale(JpegReader* r, PictureSize fitted) {
    if (setjmp(r->errors.jump)) return r->errors.cause;
    const bool fits = static_cast<int>(r->d.image_width) != fitted.width ||
                      static_cast<int>(r->d.image_height) != fitted.height;
    for (unsigned eighths = 1; fits && eighths < 8; eighths *= 2) {
        r->d.scale_num = eighths;
        r->d.scale_denom = 8;
        jpeg_calc_output_dimensions(&r->d);
        const int margin = eighths == 1 ? 2 : 1;
        if (static_cast<int>(r->d.output_width) >= margin * fitted.width &&
            static_cast<int>(r->d.output_height) >= margin * fitted.height)
            return OneBitDllPictureDone;
    }
    r->d.scale_num = 1;
    r->d.scale_denom = 1;
    jpeg_calc_output_dimensions(&r->d);
    return OneBitDllPictureDone;
}

int DecodeRows(JpegReader* r, PrintedPicture* picture, const GrayMaker* maker, PixelLayout layout,
               unsigned char* gray) {
    if (setjmp(r->errors.jump)) return r->errors.cause;
    jpeg_decompress_struct& d = r->d;
    jpeg_start_decompress(&d);
    const int width = static_cast<int>(d.output_width);
    const int band = d.rec_outbuf_height > 0 ? d.rec_outbuf_height : 1;
    JSAMPARRAY rows =
        (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                               d.output_width * d.output_components, static_cast<JDIMENSION>(band));
    while (d.output_scanline < d.output_height) {
        const JDIMENSION got = jpeg_read_scanlines(&d, rows, static_cast<JDIMENSION>(band));
        for (JDIMENSION i = 0; i < got; ++i) {
            const unsigned char* row = rows[i];
            if (layout != PixelLayout::Gray) {
                maker->row(layout, row, width, gray);
                row = gray;
            }
            const int status = picture->take(row);
            if (status != OneBitDllPictureDone) return status;
        }
    }
    jpeg_finish_decompress(&d);
    return OneBitDllPictureDone;
}

} // namespace

int StreamJpeg(FILE* in, const PictureRequest& request, RowOutput& out) {
    JpegReader r;
    int status = ReadHeader(&r, in);
    if (status != OneBitDllPictureDone) return status;
    PixelLayout layout;
    if (!ChooseOutput(&r.d, request.formula, &layout)) return OneBitDllPictureUnsupported;
    const int orientation = Orientation(r.d);
    const PictureSize stored{static_cast<int>(r.d.image_width), static_cast<int>(r.d.image_height)};
    const PictureSize fitted = FittedStoredSize(stored, orientation, request.fitWidth);
    if ((status = ChooseScale(&r, fitted)) != OneBitDllPictureDone) return status;
    const PictureSize decoded{static_cast<int>(r.d.output_width),
                              static_cast<int>(r.d.output_height)};
    if (decoded.width < fitted.width || decoded.height < fitted.height)
        return OneBitDllPictureCorrupt;
    std::vector<unsigned char> gray(static_cast<size_t>(decoded.width));
    const GrayMaker maker(request.formula);
    PrintedPicture picture(decoded, fitted, orientation, request.method, out);
    if ((status = picture.begin()) != OneBitDllPictureDone) return status;
    if ((status = DecodeRows(&r, &picture, &maker, layout, gray.data())) != OneBitDllPictureDone)
        return status;
    return picture.finish();
}
