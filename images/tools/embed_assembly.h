#pragma once
// The assembly file that builds the images of the table into the program as read-only data,
// served in place: quillmate_images[i] is the image of kAllImageFacts[i].
#include <string>

namespace quillmate {

// The file's text, taking each image from imageDir/<its file name>. Empty when the folder
// name cannot stand in an assembler string.
std::string embedAssembly(const std::string& imageDir);
// Writes it to path; false when it cannot.
bool writeEmbedAssembly(const std::string& imageDir, const std::string& path);

}  // namespace quillmate
