/*
 * Translates printf-style formats into fmt specs and lets each argument's writer do the output.
 * FormatPrintf walks the format once, copying plain text, parsing each specifier into flags,
 * width, precision and conversion, and handing the rebuilt spec to the next writer in order.
 * Surplus arguments are ignored.
 */
#include "core/sys/sprintf.hpp"

#include <cctype>

namespace tevrin::core::sys::detail {

std::string FormatPrintf(std::string_view format, const ArgWriter* args, size_t count) {
    std::string out;
    out.reserve(format.size() + 16 * count);
    size_t next_arg = 0;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        // Remembers the percent sign, so an unfinished or unknown specifier can be copied out
        // whole.
        size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool left = false, plus = false, space = false, zero = false, alt = false;
        // A leading 0 counts as a flag, so "%08x" gives zero = true and width "8".
        for (; i < format.size(); ++i) {
            char f = format[i];
            if (f == '-') left = true;
            else if (f == '+') plus = true;
            else if (f == ' ') space = true;
            else if (f == '0') zero = true;
            else if (f == '#') alt = true;
            else break;
        }
        std::string width, precision;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) width += format[i++];
        bool has_precision = false;
        if (i < format.size() && format[i] == '.') {
            has_precision = true;
            ++i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) precision += format[i++];
            // A bare point means precision zero, as in C: "%.f" acts like "%.0f".
            if (precision.empty()) precision = "0";
        }
        // Length modifiers mean nothing here: every argument carries its own type.
        while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos) ++i;
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        char conv = format[i++];
        std::string type;
        switch (conv) {
            case 'd':
            case 'i':
            case 'u':
                // Signedness comes from the argument's own type, so one fmt type serves all three.
                type = "d";
                break;
            case 'x':
            case 'X':
            case 'o':
            case 'c':
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                type = std::string(1, conv);
                break;
            case 's':
            case 'v':
                // The type stays empty, which selects fmt's default form for the argument.
                break;
            default:
                // Not a conversion we know: keep the text as written.
                out.append(format.substr(start, i - start));
                // No argument is consumed, so later specifiers still meet their own.
                continue;
        }
        if (next_arg >= count) {
            out += "%!";
            out += conv;
            out += "(MISSING)";
            continue;
        }
        // fmt fixes the order: alignment, sign, '#', '0', width, precision, type. So "%-5d"
        // becomes "{:<5d}" and "%+08.2f" becomes "{:+08.2f}".
        std::string spec = "{:";
        if (left) spec += '<';
        if (plus) spec += '+';
        else if (space) spec += ' ';
        if (alt) spec += '#';
        // Left alignment overrides zero padding, as in C.
        if (zero && !left) spec += '0';
        spec += width;
        // fmt rejects a precision on integers, and the writer would then fall back to "{}" and
        // lose the width as well.
        if (has_precision && conv != 'd' && conv != 'i' && conv != 'u') spec += "." + precision;
        spec += type;
        spec += '}';
        args[next_arg++](out, spec);
    }
    return out;
}

}  // namespace tevrin::core::sys::detail
