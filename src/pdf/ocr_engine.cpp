/*
 * Holds one Tesseract instance, loaded with its languages once and reused for page after page.
 * Each read sets the image, recognizes it and clears the instance again.
 */
#include "pdf/ocr_engine.h"

#include <tesseract/baseapi.h>

#include <vector>

#include "base/run_error.h"
#include "base/text_helpers.h"

namespace velloquin {

ocr_engine::ocr_engine(const std::string& data_folder, const std::string& languages)
    : api_(std::make_unique<tesseract::TessBaseAPI>()) {
    // Tesseract's own messages would go to standard error: the user sees our
    // one line instead.
    const std::vector<std::string> names = {"debug_file"};
    const std::vector<std::string> values = {"/dev/null"};
    // The last argument, false, lets Init set debug parameters too, which debug_file counts as.
    if (api_->Init(data_folder.c_str(), languages.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values,
                   false) != 0) {
        throw run_error("Tesseract could not load the OCR languages " + in_quotes(languages) + " from " +
                        in_quotes(data_folder));
    }
}

ocr_engine::~ocr_engine() { api_->End(); }

std::string ocr_engine::read(const page_image& image) {
    const poppler::image& pixels = image.pixels;
    // One byte per pixel; the row length is passed separately because rows may be padded.
    api_->SetImage(reinterpret_cast<const unsigned char*>(pixels.const_data()), pixels.width(), pixels.height(), 1,
                   pixels.bytes_per_row());
    api_->SetSourceResolution(image.resolution);
    const std::unique_ptr<char[]> text(api_->GetUTF8Text());
    // Clear drops the image and results but keeps the loaded languages.
    api_->Clear();
    return text ? std::string(text.get()) : std::string();
}

}  // namespace velloquin
