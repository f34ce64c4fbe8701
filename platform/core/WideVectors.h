#pragma once
// The hot audio loops are compiled twice: once for the baseline x86-64
// instructions every processor runs, once for AVX2 where the processor has
// it. The AVX2 copy uses no fused multiply-add (and the build never contracts
// a product and a sum into one), so both copies do the same operations in the
// same order and give the same bits; AVX2 only lets the compiler do them
// eight at a time, and round or blend in one instruction.
//
// The loop is an always-inline function (PELORIN_LOOP_BODY) called from two
// thin functions, one of them marked PELORIN_WIDE; the caller picks with
// processorHasWideVectors().
#if defined(__x86_64__)
#define PELORIN_WIDE __attribute__((target("avx2")))
#else
#define PELORIN_WIDE
#endif
#define PELORIN_LOOP_BODY [[gnu::always_inline]] inline

namespace pelorin {

inline bool processorHasWideVectors() noexcept {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace pelorin
