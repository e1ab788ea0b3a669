# Settings shared by every target of the project's own code.

option(KESTRUNE_SANITIZE "Build the native tests with AddressSanitizer and UBSan" OFF)
set(KESTRUNE_THIRD_PARTY "${CMAKE_SOURCE_DIR}/third_party/src" CACHE PATH
    "Folder holding the Debian source packages that scripts/setup fetched")

enable_testing()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# nlohmann-json is header-only. Its headers are copied into the build tree, because putting
# /usr/include on a cross-compiling command line would let glibc's headers shadow mingw's.
file(COPY /usr/include/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/_json/include)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/_json/include)
target_compile_definitions(nlohmann_json INTERFACE JSON_USE_IMPLICIT_CONVERSIONS=0)

# Strict warnings, as errors, for the project's own targets only.
function(kestrune_target target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
    -Werror=return-type -Werror)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE
      UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  endif()
endfunction()

if(WIN32)
  # Small, reproducible release images: no timestamps, no build paths.
  add_compile_options(-Os -ffunction-sections -fdata-sections
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
  add_link_options(-Wl,--gc-sections -Wl,--no-insert-timestamp -s)
elseif(KESTRUNE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
