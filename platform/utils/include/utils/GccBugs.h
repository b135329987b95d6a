#pragma once
// Silences one GCC warning over a few lines where GCC 12's middle end is
// known to warn about the C++ library's own inlined code without cause.
// Each use names the GCC bug. Other compilers see nothing.
//
//   MZ_GCC_BUG_IGNORE("-Wrestrict")   // GCC bug 105329
//   text = "0";
//   MZ_GCC_BUG_END

#if defined(__GNUC__) && !defined(__clang__)
#define MZ_GCC_BUG_PRAGMA_(x) _Pragma(#x)
#define MZ_GCC_BUG_IGNORE(warning) _Pragma("GCC diagnostic push") MZ_GCC_BUG_PRAGMA_(GCC diagnostic ignored warning)
#define MZ_GCC_BUG_END _Pragma("GCC diagnostic pop")
#else
#define MZ_GCC_BUG_IGNORE(warning)
#define MZ_GCC_BUG_END
#endif
