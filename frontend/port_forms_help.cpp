/*
 * Builds the port wording from fixed phrases and the rows of transports(), in their order, so the
 * lists follow that table. The port functions each fill a vector and hand it to spokenList, which
 * joins it; wrapped stands apart and breaks finished text into lines.
 */
#include "frontend/port_forms_help.h"

#include "link/targets/transports.h"

namespace quillmate {

std::string spokenList(const std::vector<std::string>& items, std::string_view lastJoin) {
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Three items with " or " get ", " before the second and " or " before the third; two get
        // " or " alone.
        if (i > 0) list += i + 1 == items.size() ? lastJoin : std::string_view(", ");
        list += items[i];
    }
    return list;
}

std::string wrapped(std::string_view lead, std::string_view text, std::size_t indent) {
    std::string out(lead);
    std::size_t column = lead.size();
    // The lead is not counted as a word, so it must bring its own trailing blank.
    bool lineEmpty = true;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const std::string_view word = text.substr(0, text.find(' '));
        text.remove_prefix(word.size());
        // The 1 is the blank before the word: at column 80 a word of 7 fits, one of 8 wraps. An
        // overlong word stays whole on its line.
        if (!lineEmpty && column + 1 + word.size() > kHelpColumns) {
            out.append("\n").append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out + "\n";
}

std::string portForms() {
    std::vector<std::string> forms{"COMn", "a device path"};
    for (const Transport* row : transports()) forms.emplace_back(row->form);
    forms.emplace_back("Auto");
    return spokenList(forms, " or ");
}

std::string typedPortForms() {
    std::vector<std::string> forms{"COMn"};
    for (const Transport* row : transports()) forms.emplace_back(row->form);
    return spokenList(forms, " or ");
}

std::string portFormsHelp() {
    std::vector<std::string> forms{"COMn (1..255)", "a device path"};
    for (const Transport* row : transports()) forms.push_back(std::string(row->form) + " " + std::string(row->helpLine));
    return spokenList(forms, ", or ");
}

std::string declarablePorts(const std::vector<std::string>& localPorts) {
    std::vector<std::string> ports = localPorts;
    for (const Transport* row : transports())
        if (row->simulated) ports.emplace_back(row->simulated->help);
    return spokenList(ports, " or ");
}

}  // namespace quillmate
