#pragma once

// glibc's allocator calls (mallopt, malloc_trim) only where glibc's allocator is the one in
// use: under AddressSanitizer its own allocator replaces it, and malloc_trim then walks arenas
// that were never set up.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KDR_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KDR_ASAN 1
#endif

#if defined(__GLIBC__) && !defined(KDR_ASAN)
#define KDR_GLIBC_MALLOC 1
#include <malloc.h>
#else
#define KDR_GLIBC_MALLOC 0
#endif
