#pragma once
// A small CoreFoundation-like core shared by the plug-in host and the drivers
// it loads: reference-counted immutable strings and UUIDs, type checks and
// equality. Header-only, so a driver includes it and links nothing. Objects
// live in malloc'd blocks freed by the one libc of the process, so either side
// may release what the other created. Constant strings are immortal: retain
// and release leave them alone. A string a driver hands out may point into
// the driver's own image (a constant): copy it before the driver is unloaded.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace pelorin::cf {

using TypeID = std::uint32_t;
inline constexpr TypeID kStringTypeID = 7;
inline constexpr TypeID kUUIDTypeID = 8;
inline constexpr std::uint32_t kObjectMagic = 0x43464F42;  // "CFOB"
inline constexpr std::int64_t kImmortal = -1;

// The allocator argument of the plug-in factory; this core has only the default one.
using AllocatorRef = const void*;
using TypeRef = const void*;

struct ObjectHeader {
  std::uint32_t magic;
  TypeID type;
  std::int64_t refCount;  // kImmortal for constants; reached through std::atomic_ref
};

struct StringObject {
  ObjectHeader header;
  std::uint64_t length;  // bytes, without the terminating NUL
  const char* chars;     // NUL-terminated UTF-8
};
using StringRef = const StringObject*;

struct UUIDBytes {
  std::uint8_t byte[16];
  friend constexpr bool operator==(const UUIDBytes&, const UUIDBytes&) = default;
};

struct UUIDObject {
  ObjectHeader header;
  UUIDBytes bytes;
};
using UUIDRef = const UUIDObject*;

// --- type checks and reference counts ---------------------------------------

inline const ObjectHeader* header(TypeRef ref) { return static_cast<const ObjectHeader*>(ref); }

// 0 for a null reference or something that is not one of this core's objects.
inline TypeID getTypeID(TypeRef ref) {
  if (!ref || header(ref)->magic != kObjectMagic) return 0;
  return header(ref)->type;
}

inline std::atomic_ref<std::int64_t> refCountOf(TypeRef ref) {
  return std::atomic_ref<std::int64_t>(const_cast<ObjectHeader*>(header(ref))->refCount);
}

inline TypeRef retain(TypeRef ref) {
  if (getTypeID(ref) == 0) return ref;
  auto count = refCountOf(ref);
  if (count.load(std::memory_order_relaxed) != kImmortal) count.fetch_add(1, std::memory_order_relaxed);
  return ref;
}

// Constants are immortal and never reach free(); the compiler cannot see
// that when it inlines a release of one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
inline void release(TypeRef ref) {
  if (getTypeID(ref) == 0) return;
  auto count = refCountOf(ref);
  if (count.load(std::memory_order_relaxed) == kImmortal) return;
  if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) std::free(const_cast<void*>(ref));
}
#pragma GCC diagnostic pop

inline std::int64_t retainCount(TypeRef ref) {
  return getTypeID(ref) == 0 ? 0 : refCountOf(ref).load(std::memory_order_relaxed);
}

// --- strings -----------------------------------------------------------------

// A string whose characters are `text`, which must outlive it (a literal).
constexpr StringObject constantString(const char* text, std::size_t length) {
  return StringObject{{kObjectMagic, kStringTypeID, kImmortal}, length, text};
}

// A new string with one reference, or null when memory is exhausted.
inline StringRef stringCreate(std::string_view utf8) {
  void* block = std::malloc(sizeof(StringObject) + utf8.size() + 1);
  if (!block) return nullptr;
  char* chars = static_cast<char*>(block) + sizeof(StringObject);
  if (!utf8.empty()) std::memcpy(chars, utf8.data(), utf8.size());
  chars[utf8.size()] = '\0';
  return new (block) StringObject{{kObjectMagic, kStringTypeID, 1}, utf8.size(), chars};
}

inline bool isString(TypeRef ref) { return getTypeID(ref) == kStringTypeID; }

// The characters, or empty for anything that is not a string.
inline std::string_view stringView(StringRef ref) {
  if (!isString(ref)) return {};
  return std::string_view(ref->chars, ref->length);
}

// --- UUIDs -------------------------------------------------------------------

constexpr int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses the 8-4-4-4-12 form, either case.
constexpr std::optional<UUIDBytes> uuidBytesFromString(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  UUIDBytes out{};
  std::size_t pos = 0;
  for (int i = 0; i < 16; ++i) {
    if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
      if (text[pos] != '-') return std::nullopt;
      ++pos;
    }
    const int high = hexDigit(text[pos]);
    const int low = hexDigit(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.byte[i] = static_cast<std::uint8_t>(high * 16 + low);
    pos += 2;
  }
  return out;
}

// For the compile-time constants of the plug-in interface.
consteval UUIDBytes uuidConstant(std::string_view text) { return *uuidBytesFromString(text); }

// Upper-case 8-4-4-4-12 form into `out`, NUL-terminated; no allocation.
inline void uuidFormat(const UUIDBytes& bytes, char (&out)[37]) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::size_t pos = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[pos++] = '-';
    out[pos++] = hex[bytes.byte[i] >> 4];
    out[pos++] = hex[bytes.byte[i] & 0x0F];
  }
  out[36] = '\0';
}

constexpr UUIDObject constantUUID(UUIDBytes bytes) { return UUIDObject{{kObjectMagic, kUUIDTypeID, kImmortal}, bytes}; }

inline UUIDRef uuidCreate(const UUIDBytes& bytes) {
  void* block = std::malloc(sizeof(UUIDObject));
  if (!block) return nullptr;
  return new (block) UUIDObject{{kObjectMagic, kUUIDTypeID, 1}, bytes};
}

inline bool isUUID(TypeRef ref) { return getTypeID(ref) == kUUIDTypeID; }

// --- equality ----------------------------------------------------------------

inline bool equal(TypeRef a, TypeRef b) {
  if (a == b) return true;
  const TypeID type = getTypeID(a);
  if (type == 0 || type != getTypeID(b)) return false;
  if (type == kStringTypeID) return stringView(static_cast<StringRef>(a)) == stringView(static_cast<StringRef>(b));
  return static_cast<UUIDRef>(a)->bytes == static_cast<UUIDRef>(b)->bytes;
}

}  // namespace pelorin::cf
