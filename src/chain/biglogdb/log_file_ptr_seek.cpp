/*
 * Converts the pointer to and from its stored bytes. Both directions take the fields in the same
 * order, so parsing what SerializeTo wrote gives back an equal value.
 */
#include "chain/biglogdb/log_file_ptr_seek.hpp"

#include "core/fields/serialized.hpp"

namespace tevrin::chain::biglogdb {

namespace {

void PutU32(core::sys::Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

uint32_t GetU32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

void LogFilePtrSeek::SerializeTo(core::sys::Bytes& out) const {
    PutU32(out, Filenum);
    PutU32(out, Fileseek);
    PutU32(out, Valsize);
}

core::sys::Bytes LogFilePtrSeek::Serialize() const { return core::fields::SerializedBytes(*this); }

core::sys::Result<uint32_t> LogFilePtrSeek::Parse(core::sys::ByteView buf, uint32_t seek) {
    // The first test keeps the unsigned subtraction from wrapping. With 17 bytes and seek 5,
    // exactly 12 remain and pass; seek 18 is refused before 17 - 18 is formed.
    if (seek > buf.size() || buf.size() - seek < kSize) return core::sys::Error("data size error");
    const uint8_t* p = buf.data() + seek;
    Filenum = GetU32(p);
    Fileseek = GetU32(p + 4);
    Valsize = GetU32(p + 8);
    return seek + kSize;
}

}  // namespace tevrin::chain::biglogdb
