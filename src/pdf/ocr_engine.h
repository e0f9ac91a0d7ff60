#pragma once
// One Tesseract instance: reads the text of page images. Not for use by
// several threads at once; each thread has its own.

#include <memory>
#include <string>

#include "pdf/page_image.h"

namespace tesseract {
class TessBaseAPI;
}

namespace velloquin {

class ocr_engine {
public:
    // Loads `languages` ("eng+deu") from `data_folder`. Throws run_error when
    // Tesseract cannot.
    ocr_engine(const std::string& data_folder, const std::string& languages);
    ~ocr_engine();
    ocr_engine(const ocr_engine&) = delete;
    ocr_engine& operator=(const ocr_engine&) = delete;

    // The text Tesseract reads in `image` (valid, 8-bit grey), in UTF-8.
    std::string read(const page_image& image);

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace velloquin
