// Every text the conversion steps print, in one place.
#ifndef ORVEL_IMAGECONV_CONVERSION_MESSAGES_H
#define ORVEL_IMAGECONV_CONVERSION_MESSAGES_H

// Standard output, BMP to 1 bit.
constexpr const char* kMsgSourceOpenFail = "file open fail!\n";
constexpr const char* kMsgNotBmp = "file is not .bmp file!";
constexpr const char* kMsgDestinationOpenFail = "wrfile can not open!\n";
constexpr const char* kMsgPixelRowsWriteFormat = "OneBitImgSize %d error \n";
// Standard error, JPEG: the path follows.
constexpr const char* kMsgCannotOpenFormat = "can't open %s\n";
// Standard output, JPEG and PNG.
constexpr const char* kMsgFileHeaderWrite = "write bmpfileheader error\n";
constexpr const char* kMsgInfoHeaderWrite = "write bmpinfoheader error\n";
constexpr const char* kMsgPngBmpOpen = "open bmp file false!\r\n";

#endif
