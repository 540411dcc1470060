/*
 * Decodes JPEG bytes into a QImage with libjpeg. LoadJpeg reads a file whole and hands the bytes
 * to DecodeJpeg, which turns away empty input, has decodeInto fill an RGB888 image one row at a
 * time, and converts the result to RGB32. A fatal libjpeg error goes to onError, which long-jumps
 * back into decodeInto. There the decoder is destroyed and a null image comes back, instead of
 * libjpeg's default handler taking over.
 */
#include "Jpeg.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace platform {

namespace {

struct ErrorManager
{
    jpeg_error_mgr pub;
    // Set by setjmp in decodeInto; onError jumps back through it.
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    // The cast holds because cinfo->err points at pub, the first member of ErrorManager.
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings and trace messages are dropped, not printed.
void onMessage(j_common_ptr) {}

// Everything with a destructor lives outside the setjmp frame, so the long jump skips nothing.
bool decodeInto(const QByteArray &data, QImage &image)
{
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = onMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // libjpeg converts any source colour space to three bytes per pixel, which is the layout of
    // Format_RGB888.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    if (image.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each row is decoded straight into the image's own scan line, so no separate row buffer
        // is needed.
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    QImage image;
    if (!decodeInto(data, image))
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage LoadJpeg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return DecodeJpeg(file.readAll());
}

} // namespace platform
