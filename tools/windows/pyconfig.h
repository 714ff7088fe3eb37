/* The build configuration of CPython 3.12 for 64-bit Windows (the python.org
   build the host runs on), reduced to what the public headers read when they
   compile an extension module with mingw-w64. It stands in for the build
   Python's own pyconfig.h, which describes this machine, not the one that runs
   the module. It names no import library: the build links python312.dll's. */
#ifndef Py_CONFIG_H
#define Py_CONFIG_H

#if !defined(_WIN64) || !defined(__x86_64__)
#error "this configuration is for x86-64 Windows only"
#endif

#define MS_WIN32
#define MS_WIN64
#define MS_WINDOWS
#define NT_THREADS
#define PYD_PLATFORM_TAG "win_amd64"

/* python312.dll holds the interpreter: its functions and data are imported
   (__declspec(dllimport)), PyInit_* exported. */
#define Py_ENABLE_SHARED 1
#define HAVE_DECLSPEC_DLL

/* LLP64: long stays 32 bits beside 64-bit pointers and sizes; wchar_t is a
   16-bit UTF-16 unit. */
#define SIZEOF_SHORT 2
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_VOID_P 8
#define SIZEOF_SIZE_T 8
#define SIZEOF_UINTPTR_T 8
#define SIZEOF_TIME_T 8
#define SIZEOF_PID_T 4
#define SIZEOF_WCHAR_T 2

#if defined(__SIZEOF_LONG__) &&                                               \
    (__SIZEOF_LONG__ != SIZEOF_LONG || __SIZEOF_POINTER__ != SIZEOF_VOID_P || \
     __SIZEOF_SIZE_T__ != SIZEOF_SIZE_T || __SIZEOF_WCHAR_T__ != SIZEOF_WCHAR_T)
#error "the compiler's type sizes are not those of 64-bit Windows"
#endif

#define HAVE_SSIZE_T 1
#define HAVE_STDDEF_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_WCHAR_H 1

#define WITH_DOC_STRINGS 1
#define WITH_PYMALLOC 1

/* A release interpreter: Py_DEBUG, Py_REF_DEBUG and Py_TRACE_REFS change the
   object layout, so none is set; nor is WORDS_BIGENDIAN. */

#endif /* Py_CONFIG_H */
