// Markup compared without its layout: the blanks and line breaks between
// tags that the writer and the document's own indentation put there.
#pragma once

#include <string>

// The text from its first tag on, without the blanks between tags.
inline std::string compact(const std::string &xml) {
    std::string out;
    for (size_t i = 0; i < xml.size();) {
        if (xml[i] == '>') {
            size_t next = xml.find_first_not_of(" \n", i + 1);
            out += '>';
            i = (next != std::string::npos && xml[next] == '<') ? next : i + 1;
        } else {
            out += xml[i++];
        }
    }
    size_t start = out.find('<');
    return start == std::string::npos ? out : out.substr(start);
}
