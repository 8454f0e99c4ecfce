// Writes the seeds of the picture fuzz targets into the directory it is given: a small
// page of print as each kind of file the readers take.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/picture_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const test::BitPage page = test::printedPage(88, 66, 1);
    const auto write = [&directory](const std::string& name, const std::string& bytes) {
        std::ofstream(directory + "/" + name, std::ios::binary) << bytes;
    };
    write("page.png", test::encodePicture(page, test::PictureEncoding::PngBlackAndWhite, 78));
    write("dim.png", test::encodePicture(page, test::PictureEncoding::PngUnevenLight, 78));
    write("photo.jpg", test::encodePicture(page, test::PictureEncoding::JpegGrey, 78, 2));
    write("fax.tif", test::encodePicture(page, test::PictureEncoding::TiffFax, 78));
    write("page.pbm", test::encodePicture(page, test::PictureEncoding::Pnm, 0));
    write("book.pdf", test::encodePdf({page, test::printedPage(44, 33, 2)}, 78));
    return 0;
}
