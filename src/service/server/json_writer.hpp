// The JSON text of the HTTP interfaces' replies: compact, object members in ascending byte order of their
// keys, "<", ">" and "&" escaped as \u003c, \u003e and \u0026, other control characters escaped,
// non-ASCII UTF-8 written as it is and each byte of an invalid UTF-8 sequence written as U+FFFD,
// integers in decimal and floating-point numbers in the shortest form that reads back (exponent form
// below 1e-6 and from 1e21 on). Pure functions; called by the reply helpers from any handler thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/sys/error.hpp"

namespace tevrin::service::server {

// The value's JSON text. Fails with "json: unsupported value: <v>" on NaN or an infinity and with
// "json: unsupported type" on a binary or discarded value.
[[nodiscard]] core::sys::Result<std::string> WriteJson(const nlohmann::json& value);

// Appends the quoted JSON form of a text.
void AppendJsonString(std::string& out, std::string_view text);

// Appends a finite double in its shortest form; false (nothing appended) for NaN and infinities.
bool AppendJsonDouble(std::string& out, double value);

}  // namespace tevrin::service::server
