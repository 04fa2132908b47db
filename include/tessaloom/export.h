/* Symbol visibility of the public entry points.
 *
 * The library is compiled with hidden visibility by default; only functions
 * declared with TESSALOOM_API are exported from a shared build.  Static
 * builds need nothing. */
#ifndef TESSALOOM_EXPORT_H
#define TESSALOOM_EXPORT_H

#if defined(_WIN32) && defined(TESSALOOM_SHARED)
#  if defined(TESSALOOM_BUILDING)
#    define TESSALOOM_API __declspec(dllexport)
#  else
#    define TESSALOOM_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define TESSALOOM_API __attribute__((visibility("default")))
#else
#  define TESSALOOM_API
#endif

#ifdef __cplusplus
#  define TESSALOOM_EXTERN_C_BEGIN extern "C" {
#  define TESSALOOM_EXTERN_C_END }
#else
#  define TESSALOOM_EXTERN_C_BEGIN
#  define TESSALOOM_EXTERN_C_END
#endif

#endif
