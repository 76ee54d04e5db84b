// Test helpers for writing bytes as hexadecimal text in tables of cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/sys/bytes.hpp"

namespace tevrin::testing {

// The bytes of hexadecimal text; a malformed text fails the current test.
inline core::sys::Bytes Hex(std::string_view text) {
    core::sys::Bytes out;
    EXPECT_TRUE(core::sys::FromHex(text, out)) << "bad hex in test: " << text;
    return out;
}

// Hex written in groups for reading ("0102 f80105"): the text without its spaces.
inline std::string NoSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

// `text` repeated `times` times.
inline std::string Repeat(std::string_view text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out.append(text);
    return out;
}

}  // namespace tevrin::testing
