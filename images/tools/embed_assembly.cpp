#include "images/tools/embed_assembly.h"

#include <fstream>

#include "images/module_firmware_table.h"

namespace quillmate {

std::string embedAssembly(const std::string& imageDir) {
    // .incbin takes a quoted string: a folder with a quote, a backslash or a line break in its
    // name would change what is built in.
    if (imageDir.find_first_of("\"\\\n\r") != std::string::npos) return {};
    std::string text =
        "/* The firmware images as read-only data, served in place. Generated at build time. */\n"
        "#if defined(__ELF__)\n"
        "    .section .rodata.quillmate_images, \"a\"\n"
        "#else\n"
        "    .section .rdata$quillmate_images, \"dr\"\n"
        "#endif\n";
    for (std::size_t i = 0; i < kAllImageFacts.size(); ++i)
        text += "    .balign 64\nquillmate_image_" + std::to_string(i) + ":\n    .incbin \"" + imageDir + "/" +
                std::string(kAllImageFacts[i]->fileName) + "\"\n";
    // The table of addresses is relocated at load: on ELF it sits where the loader may write
    // before it turns read-only.
    text +=
        "#if defined(__ELF__)\n"
        "    .section .data.rel.ro.quillmate_images, \"aw\"\n"
        "#endif\n"
        "    .balign 8\n    .globl quillmate_images\nquillmate_images:\n";
    for (std::size_t i = 0; i < kAllImageFacts.size(); ++i) text += "    .dc.a quillmate_image_" + std::to_string(i) + "\n";
    text +=
        "#if defined(__ELF__)\n"
        "    .section .note.GNU-stack, \"\", %progbits\n"
        "#endif\n";
    return text;
}

bool writeEmbedAssembly(const std::string& imageDir, const std::string& path) {
    const std::string text = embedAssembly(imageDir);
    if (text.empty()) return false;
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace quillmate
