#pragma once
// Where Tesseract's language data lies, and whether the languages asked for
// are installed.

#include <string>

namespace velloquin {

// The folder of Tesseract's *.traineddata files: $TESSDATA_PREFIX when set
// (Tesseract's own rule), else the folder found when the program was built
// (Debian: /usr/share/tesseract-ocr/5/tessdata).
std::string tessdata_folder();

// The Debian package that installs language `code`: "tesseract-ocr-deu",
// "tesseract-ocr-chi-sim" for chi_sim.
std::string tesseract_language_package(const std::string& code);

// Throws run_error for the first language of `languages` ("eng+deu") whose
// data is not in `folder`: the line names the missing file and the package
// to install. Also for a list that is not codes joined by '+'.
void check_ocr_languages(const std::string& languages, const std::string& folder = tessdata_folder());

}  // namespace velloquin
