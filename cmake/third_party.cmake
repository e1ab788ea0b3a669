# Third-party code built from Debian's source packages (fetched by scripts/setup).
set(_tp ${KESTRUNE_THIRD_PARTY})
set(ZSTD_SRC ${_tp}/libzstd-1.5.4+dfsg2)
set(BROTLI_SRC ${_tp}/brotli-1.0.9)
set(HTTPLIB_SRC ${_tp}/cpp-httplib-0.11.4+ds)
foreach(dir IN ITEMS ${ZSTD_SRC} ${BROTLI_SRC} ${HTTPLIB_SRC})
  if(NOT EXISTS ${dir})
    message(FATAL_ERROR "${dir} is missing: run scripts/setup first")
  endif()
endforeach()

file(GLOB _zstd_dec ${ZSTD_SRC}/lib/common/*.c ${ZSTD_SRC}/lib/decompress/*.c)
add_library(zstd_dec STATIC ${_zstd_dec})
target_include_directories(zstd_dec SYSTEM PUBLIC ${ZSTD_SRC}/lib)
target_compile_definitions(zstd_dec PUBLIC ZSTD_LEGACY_SUPPORT=0 PRIVATE ZSTD_DISABLE_ASM)
target_compile_options(zstd_dec PRIVATE -O2 -w)

file(GLOB _zstd_enc ${ZSTD_SRC}/lib/compress/*.c)
add_library(zstd_enc STATIC EXCLUDE_FROM_ALL ${_zstd_enc})
target_link_libraries(zstd_enc PUBLIC zstd_dec)
target_compile_options(zstd_enc PRIVATE -O2 -w)

file(GLOB _brotli_dec ${BROTLI_SRC}/c/common/*.c ${BROTLI_SRC}/c/dec/*.c)
add_library(brotli_dec STATIC ${_brotli_dec})
target_include_directories(brotli_dec SYSTEM PUBLIC ${BROTLI_SRC}/c/include)
target_compile_options(brotli_dec PRIVATE -O2 -w)

# cpp-httplib is one header; it needs Winsock.
add_library(httplib INTERFACE)
target_include_directories(httplib SYSTEM INTERFACE ${HTTPLIB_SRC})
target_link_libraries(httplib INTERFACE ws2_32 crypt32)

# GoogleTest from Debian's /usr/src/googletest, with Win32 primitives instead of pthreads.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
